// A session's history for the benchmarks: rounds of a user question, an
// assistant answer with Markdown and two tool calls, and their results, up to
// `count` transcript items.
export function history(count, { usage = true } = {}) {
  const messages = [];
  let items = 0;
  for (let round = 0; items < count; round++) {
    messages.push({
      role: "user",
      content: `Question ${round}: please look at file ${round}.md`,
      ts: 1_700_000_000 + round,
    });
    items += 1;
    const calls = [];
    for (let c = 0; c < 2 && items + 1 + c < count; c++)
      calls.push({
        id: `c${round}-${c}`,
        function: {
          name: c ? "write_file" : "read_file",
          arguments: JSON.stringify({
            path: `docs/${round}-${c}.md`,
            content: "x",
          }),
        },
      });
    if (items < count) {
      messages.push({
        role: "assistant",
        content: `Here is **round ${round}**, with a list:\n\n- one\n- two with \`code\`\n\nAnd a [link](https://example.org/${round}).`,
        ts: 1_700_000_000 + round,
        ...(usage && {
          usage: {
            model: "bench",
            input: 100,
            output: 20,
            cache_read: 0,
            cache_write: 0,
          },
        }),
        tool_calls: calls,
      });
      items += 1 + calls.length;
    }
    for (const call of calls)
      messages.push({ role: "tool", tool_call_id: call.id, content: "ok" });
  }
  return messages;
}
