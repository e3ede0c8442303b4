import { exactTextParts } from './exactText';
import './exactText.css';

// A command or other text to approve, drawn exactly: left to right whatever
// it holds, every blank kept and wrapped, invisible and direction characters
// as marks. The box scrolls, so the whole text can always be reached.
export function ExactText({ text, className }: { text: string; className?: string }) {
  return (
    <pre className={`exact-text${className ? ` ${className}` : ''}`} dir="ltr" tabIndex={0}>
      {exactTextParts(text).map((part, index) =>
        part.kind === 'mark' ? (
          <span key={index} className="exact-mark" data-source={part.source}>
            {part.text}
          </span>
        ) : (
          part.text
        ),
      )}
    </pre>
  );
}
