// The name of the computer the page runs on: the tables call it "This Mac",
// which is right only on macOS. On Windows and Linux the labels and the
// sentences that name it read the platform-neutral texts of the "onmachine"
// namespace instead ("This computer" and its forms, and the sentences of its
// "elsewhere" group), in every language.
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
  ['machines.add.step_reach', 'onmachine.elsewhere.step_reach'],
  ['machines.add.ssh_help', 'onmachine.elsewhere.ssh_help'],
  ['machines.add.vpn_help', 'onmachine.elsewhere.vpn_help'],
  ['machines.add.port_note', 'onmachine.elsewhere.port_note'],
  ['machines.models.from_wallet', 'onmachine.elsewhere.from_wallet'],
  ['machines.connectors.browser_signin_title', 'onmachine.elsewhere.browser_signin_title'],
  ['machines.connectors.awaiting_note', 'onmachine.elsewhere.awaiting_note'],
];

// Texts with plural forms: every form of the label (its name, "_" and the
// plural category) takes the neutral text's form of the same category.
const neutralPlurals: readonly (readonly [string, string])[] = [
  ['machines.add.provisioned', 'onmachine.elsewhere.provisioned'],
];
const pluralCategories = ['zero', 'one', 'two', 'few', 'many', 'other'];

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
  // Copied only along the paths that change (a clone of the whole table would
  // cost the start a few milliseconds for a dozen texts), so the loaded table
  // stays as it was.
  const original = table as unknown as Node;
  const copy: { [key: string]: Node } = { ...(table as unknown as { [key: string]: Node }) };
  const copied = new Set<object>([copy]);
  const holderToWrite = (path: string[]): { [key: string]: Node } | undefined => {
    let node: { [key: string]: Node } = copy;
    for (const part of path) {
      if (!Object.hasOwn(node, part)) return undefined;
      let child = node[part];
      if (typeof child !== 'object' || child === null) return undefined;
      if (!copied.has(child)) {
        child = { ...child };
        node[part] = child;
        copied.add(child);
      }
      node = child;
    }
    return node;
  };
  const replace = (label: string, suffix: string, text: Node | undefined) => {
    if (typeof text !== 'string') return;
    const parts = label.split('.');
    const last = `${parts.pop()!}${suffix}`;
    const holder = holderToWrite(parts);
    if (holder && typeof holder[last] === 'string') holder[last] = text;
  };
  for (const [label, neutral] of neutralNames) replace(label, '', read(original, neutral));
  for (const [label, neutral] of neutralPlurals)
    for (const category of pluralCategories)
      replace(label, `_${category}`, read(original, `${neutral}_${category}`));
  return copy as unknown as TranslationTable;
}
