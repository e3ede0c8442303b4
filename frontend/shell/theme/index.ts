export {
  readTheme,
  applyTheme,
  setTheme,
  initTheme,
  useTheme,
  themeKey,
  themeChangedEvent,
  darkSchemeQuery,
} from './theme';
export type { Theme } from './theme';
export {
  readTextSize,
  applyTextSize,
  setTextSize,
  initTextSize,
  useTextSize,
  textSizeKey,
  textSizeChangedEvent,
} from './textSize';
export type { TextSize } from './textSize';
