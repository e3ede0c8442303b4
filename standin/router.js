// A small method + path router with ":name" segments.

const REPLY = Symbol('reply');

// An answer with a status of its own; handlers otherwise return the JSON
// body of a 200 answer.
export function reply(status, body) {
  return { [REPLY]: true, status, body };
}

export function isReply(value) {
  return Boolean(value && value[REPLY]);
}

// Returned by a handler to drop the connection without any answer.
export const DROP = Symbol('drop');

export function fail(status, detail) {
  return reply(status, { detail });
}
export function createRouter() {
  const routes = [];
  const add = (method, pattern, handler) => {
    const keys = [];
    const re = new RegExp(
      '^' +
        pattern.replace(/\/:([A-Za-z_]+)(\*)?/g, (_, k, star) => {
          keys.push(k);
          return star ? '/(.+)' : '/([^/]+)';
        }) +
        '/?$',
    );
    routes.push({ method, re, keys, handler });
  };
  return {
    get: (p, h) => add('GET', p, h),
    post: (p, h) => add('POST', p, h),
    put: (p, h) => add('PUT', p, h),
    patch: (p, h) => add('PATCH', p, h),
    delete: (p, h) => add('DELETE', p, h),
    match(method, path) {
      for (const r of routes) {
        if (r.method !== method) continue;
        const m = r.re.exec(path);
        if (!m) continue;
        const params = {};
        r.keys.forEach((k, i) => (params[k] = decodeURIComponent(m[i + 1])));
        return { handler: r.handler, params };
      }
      return null;
    },
  };
}
