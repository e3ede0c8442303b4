// The name of the computer the page runs on: the tables call it "This Mac",
// which is right only on macOS. On Windows and Linux the labels that name it
// read the platform-neutral texts of the "onmachine" namespace instead
// ("This computer" and its forms), in every language.
import { platform } from '../bridge/environment';
import type { TranslationTable } from './tables';

// Label that names this computer → the neutral text that replaces it.
const neutralNames: readonly (readonly [string, string])[] = [
  ['onmachine.this_mac', 'onmachine.this_computer'],
  ['machines.this_mac', 'onmachine.this_computer'],
  ['connglance.this_mac', 'onmachine.this_computer'],
  ['connglance.manage_on_this_mac', 'onmachine.manage_on_this_computer'],
  ['connglance.this_mac_only', 'onmachine.this_computer_only'],
  ['settingsx.this_mac_option', 'onmachine.this_computer_option'],
];

type Node = string | { [key: string]: Node };

function read(table: Node, path: string): Node | undefined {
  let node: Node | undefined = table;
  for (const part of path.split('.')) {
    if (typeof node !== 'object' || node === null || !Object.hasOwn(node, part)) return undefined;
    node = node[part];
  }
  return node;
}

// The table as this platform shows it: unchanged on macOS, else a copy whose
// computer names are the neutral ones (a label whose neutral text the table
// lacks keeps its own).
export function tableForPlatform(
  table: TranslationTable,
  onPlatform: string = platform(),
): TranslationTable {
  if (onPlatform === 'macos') return table;
  const copy = structuredClone(table) as unknown as { [key: string]: Node };
  for (const [label, neutral] of neutralNames) {
    const text = read(copy, neutral);
    if (typeof text !== 'string') continue;
    const parts = label.split('.');
    const last = parts.pop()!;
    const holder = read(copy, parts.join('.'));
    if (typeof holder === 'object' && holder !== null && typeof holder[last] === 'string')
      holder[last] = text;
  }
  return copy as unknown as TranslationTable;
}
