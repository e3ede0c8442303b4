// The tools menu leads to the settings tabs and views it names.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { ToolsWorkspace } from './ToolsWorkspace';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(cleanup);

describe('ToolsWorkspace', () => {
  it.each([
    ['Activity', 'view', 'audit'],
    ['Routines', 'view', 'scheduled'],
    ['Connected apps', 'tab', 'connectors'],
  ])('"%s" opens the %s %s', (label, kind, target) => {
    const onSettings = vi.fn();
    const onOpenView = vi.fn();
    render(<ToolsWorkspace page="menu" onSettings={onSettings} onOpenView={onOpenView} />);
    fireEvent.click(screen.getByRole('button', { name: label }));
    if (kind === 'view') {
      expect(onOpenView).toHaveBeenCalledWith(target);
      expect(onSettings).not.toHaveBeenCalled();
    } else {
      expect(onSettings).toHaveBeenCalledWith(target);
      expect(onOpenView).not.toHaveBeenCalled();
    }
  });
});
