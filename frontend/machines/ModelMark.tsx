// A small round mark with the publisher's initial (or the model's, when the
// publisher is not known). Brand marks of model publishers are not drawn yet.
export function ModelMark({ id, provider }: { id: string; provider: string }) {
  const source = provider.trim() || id.replace(/^[a-z]+:/, '');
  const initial = Array.from(source)[0]?.toUpperCase() ?? '?';
  return (
    <span className="ocean-model-mark" aria-hidden="true">
      {initial}
    </span>
  );
}
