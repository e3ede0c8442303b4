// The session socket with one scripted agent turn.
export function register({ onSocket }) {
  onSocket('/ws/session/', (ws, url) => {
    const sessionId = decodeURIComponent(url.pathname.slice('/ws/session/'.length));
    ws.on('message', (raw) => {
      let frame;
      try {
        frame = JSON.parse(String(raw));
      } catch {
        return;
      }
      if (frame.type !== 'user_message') return;
      const text = 'Hello from the stand-in server.';
      const out = [
        { type: 'turn_start', data: { session_id: sessionId } },
        ...text.split(/(?<= )/).map((delta) => ({ type: 'assistant_delta', data: { text: delta } })),
        { type: 'assistant_message', data: { text } },
        { type: 'turn_done', data: {} },
      ];
      out.forEach((f, i) => setTimeout(() => ws.readyState === 1 && ws.send(JSON.stringify(f)), 20 * i));
    });
  });
}
