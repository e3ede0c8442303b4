import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { previewFold } from './approvalRules';

// A text folded to its first lines until the user asks for all of it.
export function CollapsiblePreview({ text, mono = true }: { text: string; mono?: boolean }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const fold = previewFold(text);
  const toggle = open
    ? t('approval.preview_less')
    : fold.lines > 5
      ? t('approval.preview_all_lines', { n: fold.lines })
      : t('approval.preview_full');
  return (
    <div className="collapsible-preview">
      <pre className={`preview-box${mono ? '' : ' preview-prose'}`} dir="auto">
        {open || !fold.long ? text : fold.collapsed}
      </pre>
      {fold.long && (
        <button type="button" className="link-button" onClick={() => setOpen((v) => !v)}>
          {toggle}
        </button>
      )}
    </div>
  );
}
