import type { CSSProperties } from 'react';
import { Icon } from '../shell/icons';
import { brandMarks, modelBrand } from './brandMarks';
import './modelLibrary.css';

// The publisher's mark of a model, in the text colour; models of publishers
// without a mark show the sparkle. Decorative: the name is always beside it.
export function ModelMark({ model, provider = '' }: { model: string; provider?: string }) {
  const brand = modelBrand(model, provider);
  if (!brand) {
    return (
      <span className="dazaze-model-mark" aria-hidden="true" data-model-brand="unknown">
        <Icon name="sparkle" size={26} />
      </span>
    );
  }
  const image = `url("${brandMarks[brand]}")`;
  const mask = { maskImage: image, WebkitMaskImage: image } as CSSProperties;
  return (
    <span className="dazaze-model-mark" aria-hidden="true" data-model-brand={brand}>
      <span className="dazaze-model-mark-glyph" style={mask} />
    </span>
  );
}
