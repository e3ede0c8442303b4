// The composer's model picker and the per-session model settings; the
// settings are read from and saved to the running stand-in server.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import type { RunningStandin } from '../../standin/server.js';
import { startStandinPage } from '../tests/standinFixture';
import { Composer, type ComposerProps } from './Composer';
import { levelAt, levelOffset, placePopover, visibleLevelNames } from './ModelControls';
import {
  contextShare,
  contextText,
  modelOptions,
  modelShortName,
  ProgressRing,
} from './ModelPicker';
import { addUsage, emptyUsage } from './transcriptModel';

const TOKEN = 'e2'.repeat(32);
let srv: RunningStandin;

beforeAll(async () => {
  srv = await startStandinPage(TOKEN);
});

afterAll(async () => {
  await srv.close();
});

beforeEach(() => {
  localStorage.clear();
  srv.state.modelSettings = {};
  srv.state.modelControls = {};
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const labels = {
  'tavrel:auto': 'Auto · picks a model for each step',
  'ollama:llama3.2': 'Llama 3.2 · on this computer',
};

function mount(props: Partial<ComposerProps> = {}) {
  return render(
    <Composer
      sessionId="s1"
      resetKey="s1"
      connected
      model="tavrel:auto"
      models={['tavrel:auto', 'vllm:qwen', 'ollama:llama3.2']}
      modelLabels={labels}
      {...props}
    />,
  );
}

const usage = (context: number) =>
  addUsage(emptyUsage(), { input: context, output: 10, model: 'tavrel:auto' });

describe('options', () => {
  it('puts local models first even when the current model is online, with meta and groups', () => {
    const options = modelOptions(
      {
        model: 'tavrel:auto',
        models: ['openrouter:gpt', 'ollama:llama3.2', 'vllm:qwen', 'tavrel:auto', 'plain'],
        unavailableModels: ['vllm:qwen'],
        modelLabels: labels,
        modelConfig: { 'ollama:llama3.2': { context_size: 8192, thinking: true } },
      },
      i18next.t,
    );
    expect(options).toEqual([
      {
        value: 'ollama:llama3.2',
        label: 'Llama 3.2',
        meta: '8K · thinking',
        group: 'On this computer',
      },
      {
        value: 'vllm:qwen',
        label: 'qwen',
        group: 'On this computer',
        description: 'Not available on this machine',
      },
      {
        value: 'tavrel:auto',
        label: 'Auto',
        meta: 'picks a model for each step',
        group: 'Cloud',
      },
      { value: 'openrouter:gpt', label: 'gpt', meta: 'openrouter', group: 'Cloud' },
      { value: 'plain', label: 'plain', group: 'Cloud' },
    ]);
    expect(modelShortName('a:b:c')).toBe('b:c');
  });

  it.each([
    [usage(50_000), 200_000, 25, 'Context 25% · 50k of 200k'],
    [usage(300_000), 200_000, 100, 'Context 100% · 300k of 200k'],
    [usage(1_500), undefined, null, 'In context: 1.5k · window unknown'],
    [emptyUsage(), 200_000, null, ''],
  ])('context of %o in a window of %s', (u, window, pct, text) => {
    expect(contextShare(u, window)).toBe(pct);
    expect(contextText(u, window, i18next.t)).toBe(text);
  });

  it.each([
    [50, 50, 'var(--accent)'],
    [1, 3, 'var(--accent)'],
    [80, 80, 'var(--warn-ink)'],
  ])('a ring of %s%% fills %s%% in %s', (pct, shown, ink) => {
    render(<ProgressRing pct={pct} label="ctx" testId="ring" />);
    const ring = screen.getByRole('img', { name: 'ctx' });
    expect(ring.dataset.pct).toBe(String(shown));
    expect(ring.style.background).toContain(ink);
    cleanup();
  });
});

describe('the picker in the composer', () => {
  it('shows the label, offers the options grouped, and changes the model', async () => {
    const onModelChange = vi.fn();
    const onPickModel = vi.fn();
    mount({ onModelChange, onPickModel });
    const picker = screen.getByTestId('model-picker');
    const pill = within(picker).getAllByRole('button')[0];
    expect(pill).toHaveTextContent('Auto');
    await userEvent.click(pill);
    const list = screen.getByRole('listbox');
    const groups = within(list).getAllByRole('group');
    expect(groups.map((g) => g.getAttribute('aria-label'))).toEqual(['On this computer', 'Cloud']);
    expect(within(list).getByRole('option', { name: /Auto/ })).toHaveAttribute(
      'aria-selected',
      'true',
    );
    expect(within(list).queryByRole('textbox')).toBeNull();
    await userEvent.click(within(list).getByRole('option', { name: /Llama/ }));
    expect(onModelChange).toHaveBeenCalledWith('ollama:llama3.2');
    expect(screen.queryByRole('listbox')).toBeNull();
    await userEvent.click(pill);
    await userEvent.click(screen.getByText('+ Pick or configure a model…'));
    expect(onPickModel).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('searches from six options and closes on the backdrop', async () => {
    mount({ models: ['a:one', 'a:two', 'a:three', 'a:four', 'a:five', 'a:six'] });
    await userEvent.click(within(screen.getByTestId('model-picker')).getAllByRole('button')[0]);
    const search = screen.getByPlaceholderText('Search models…');
    expect(search).toHaveFocus();
    await userEvent.type(search, 'F');
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual([
      expect.stringContaining('four'),
      expect.stringContaining('five'),
    ]);
    await userEvent.click(screen.getByTestId('dropdown-backdrop'));
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('shows the tooltip 450 ms after hovering, and the ring only with the context bar and usage', async () => {
    vi.useFakeTimers();
    const view = mount({ usage: usage(100_000), contextWindow: 200_000, contextBar: true });
    expect(screen.getByRole('img', { name: 'Context 50% · 100k of 200k' })).toBeInTheDocument();
    const pill = within(screen.getByTestId('model-picker')).getAllByRole('button')[0];
    expect(pill).not.toHaveAttribute('title');
    fireEvent.mouseEnter(pill);
    act(() => vi.advanceTimersByTime(449));
    expect(screen.queryByRole('tooltip')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const tip = screen.getByRole('tooltip');
    expect(tip).toHaveTextContent('Cloud');
    expect(tip).toHaveTextContent('Click to change model');
    fireEvent.mouseLeave(pill);
    expect(screen.queryByRole('tooltip')).toBeNull();
    view.rerender(
      <Composer
        sessionId="s1"
        resetKey="s1"
        connected
        model="tavrel:auto"
        models={['tavrel:auto']}
        contextBar
      />,
    );
    expect(screen.queryByTestId('context-ring')).toBeNull();
    fireEvent.focus(within(screen.getByTestId('model-picker')).getAllByRole('button')[0]);
    act(() => vi.advanceTimersByTime(450));
    expect(screen.getByRole('tooltip')).toHaveTextContent('No usage yet');
  });

  it.each([
    [['ollama:llama3.2', 'tavrel:swift'], 'Runs on llama3.2 or swift'],
    [[], 'Connect a model'],
  ])('warns when no model can run (wanted %j)', async (wanted, title) => {
    const onConnectModel = vi.fn();
    mount({ modelReady: false, wantedModels: wanted, onConnectModel });
    const pill = screen.getByRole('button', { name: 'No model connected — connect a model' });
    expect(pill).toHaveAttribute('title', title);
    await userEvent.click(pill);
    expect(onConnectModel).toHaveBeenCalledTimes(1);
  });

  it('says a model list that could not be read could not be read, and asks again on a click', async () => {
    const onRetryModels = vi.fn();
    mount({ models: [], modelsUnread: true, onRetryModels });
    expect(screen.queryByRole('button', { name: 'Loading models…' })).toBeNull();
    const pill = screen.getByRole('button', { name: "Couldn't load this. Try again." });
    await userEvent.click(pill);
    expect(onRetryModels).toHaveBeenCalledTimes(1);
  });

  it('says the models are loading while the list is empty', () => {
    mount({ models: [] });
    const pill = screen.getByRole('button', { name: 'Loading models…' });
    expect(pill).toBeDisabled();
    expect(pill).toHaveAttribute('title', 'Fetching the model list from the server');
  });
});

describe('model settings', () => {
  it('places and maps slider levels', () => {
    expect(levelOffset(0, 3, 236)).toBe(18);
    expect(levelOffset(2, 3, 236)).toBe(218);
    expect(levelOffset(0, 1, 236)).toBe(118);
    expect(levelAt(118, 0, 236, 3)).toBe(1);
    expect(levelAt(-50, 0, 236, 3)).toBe(0);
    expect(levelAt(999, 0, 236, 3)).toBe(2);
    expect([...visibleLevelNames(3, 0, 1, null)].sort()).toEqual([0, 1, 2]);
    expect([...visibleLevelNames(5, 1, 2, null)].sort()).toEqual([0, 1, 2, 4]);
  });

  it.each([
    // [case, pills' top and bottom, stylesheet's left, window, expected]
    ['fits above', [600, 624], 500, [1280, 800], { below: false, shiftX: 0, shiftY: 0 }],
    ['runs off the left', [600, 624], -200, [1280, 800], { below: false, shiftX: 208, shiftY: 0 }],
    [
      'runs off the right',
      [600, 624],
      1100,
      [1280, 800],
      { below: false, shiftX: -128, shiftY: 0 },
    ],
    [
      'no room above, more below',
      [40, 64],
      100,
      [1280, 800],
      { below: true, shiftX: 0, shiftY: 0 },
    ],
    // A narrow, low window that cuts the pills: room above, pulled in sideways.
    ['a narrow window', [240, 290], 100, [380, 260], { below: false, shiftX: -28, shiftY: 0 }],
    [
      'a window lower than the popover',
      [100, 124],
      100,
      [380, 150],
      {
        below: false,
        shiftX: -28,
        shiftY: 48,
        maxHeight: 134,
      },
    ],
  ] as const)(
    'places the effort popover inside the window: %s',
    (_, [top, bottom], left, [width, height], expected) => {
      const place = placePopover(
        { top, bottom },
        left,
        { width: 300, height: 160 },
        { width, height },
      );
      expect(place).toEqual({ maxHeight: undefined, ...expected });
      const x = left + place.shiftX;
      expect(x).toBeGreaterThanOrEqual(8);
      expect(x + 300).toBeLessThanOrEqual(width - 8);
      const tall = place.maxHeight ?? 160;
      const y = (place.below ? bottom + 6 : top - 6 - tall) + place.shiftY;
      expect(y).toBeGreaterThanOrEqual(8);
      expect(y + tall).toBeLessThanOrEqual(height - 8);
    },
  );

  it('shows all three level names, saves a level by key and the default as null', async () => {
    mount();
    const pill = await screen.findByRole('button', { name: 'Medium' });
    expect(screen.queryByTestId('effort-dot')).toBeNull();
    await userEvent.click(pill);
    const slider = screen.getByRole('slider', { name: 'Reasoning effort' });
    expect(slider).toHaveAttribute('aria-valuetext', 'Medium');
    expect(screen.getAllByTestId('effort-name').map((n) => n.textContent)).toEqual([
      'Low',
      'MediumDefault',
      'High',
    ]);
    fireEvent.keyDown(slider, { key: 'End' });
    expect(slider).toHaveAttribute('aria-valuetext', 'High');
    await waitFor(() =>
      expect(srv.state.modelSettings).toEqual({ s1: { reasoning_effort: 'high' } }),
    );
    expect(screen.getByTestId('effort-dot')).toBeInTheDocument();
    const reset = screen.getByRole('button', { name: 'Reset to Medium' });
    fireEvent.keyDown(slider, { key: 'ArrowLeft' });
    await waitFor(() =>
      expect(srv.state.modelSettings).toEqual({ s1: { reasoning_effort: null } }),
    );
    expect(screen.queryByTestId('effort-dot')).toBeNull();
    expect(reset).not.toBeInTheDocument();
    expect(fireEvent.keyDown(slider, { key: 'a' })).toBe(true);
  });

  it('follows a pressed pointer, saves on release and restores on a cancelled press', async () => {
    mount();
    await userEvent.click(await screen.findByRole('button', { name: 'Medium' }));
    const slider = screen.getByRole('slider', { name: 'Reasoning effort' });
    // jsdom has no pointer events; mouse events carry the position well enough.
    if (typeof window.PointerEvent === 'undefined')
      vi.stubGlobal('PointerEvent', class extends MouseEvent {});
    slider.getBoundingClientRect = () => ({ left: 100, right: 336, width: 236 }) as DOMRect;
    const at = (x: number) => ({ clientX: x, pointerId: 1 });
    fireEvent.pointerDown(slider, at(118));
    expect(slider).toHaveAttribute('aria-valuetext', 'Low');
    fireEvent.pointerCancel(slider, at(118));
    expect(slider).toHaveAttribute('aria-valuetext', 'Medium');
    fireEvent.pointerDown(slider, at(118));
    fireEvent.pointerMove(slider, at(330));
    expect(slider).toHaveAttribute('aria-valuetext', 'High');
    fireEvent.pointerUp(slider, at(330));
    await waitFor(() =>
      expect(srv.state.modelSettings).toEqual({ s1: { reasoning_effort: 'high' } }),
    );
    expect(screen.getByRole('button', { name: /High/ })).toBeInTheDocument();
  });

  it('shows only the ends, the default and the shown level of five', async () => {
    srv.state.modelControls = {
      'tavrel:auto': {
        reasoning: {
          support: 'supported',
          levels: ['low', 'medium', 'high', 'xhigh', 'max'],
          default: 'high',
        },
      },
    };
    srv.state.modelSettings = { s1: { reasoning_effort: 'low' } };
    const onPickModel = vi.fn();
    mount({ onPickModel });
    await userEvent.click(await screen.findByRole('button', { name: /Low/ }));
    expect(screen.getAllByTestId('effort-name').map((n) => n.textContent)).toEqual([
      'Low',
      'HighDefault',
      'Max',
    ]);
    expect(screen.queryByRole('button', { name: 'Thinking' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Model defaults…' }));
    expect(onPickModel).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('slider')).toBeNull();
  });

  it('switches thinking, saving null when it returns to the default', async () => {
    mount();
    const toggle = await screen.findByRole('button', { name: 'Thinking' });
    expect(toggle).toHaveAttribute('aria-pressed', 'false');
    expect(toggle).toHaveAttribute('title', 'Thinking off · Default');
    await userEvent.click(toggle);
    await waitFor(() => expect(toggle).toHaveAttribute('aria-pressed', 'true'));
    expect(toggle).toHaveAttribute('title', 'Thinking on');
    expect(srv.state.modelSettings).toEqual({ s1: { thinking: true } });
    await userEvent.click(toggle);
    await waitFor(() => expect(toggle).toHaveAttribute('aria-pressed', 'false'));
    expect(srv.state.modelSettings).toEqual({ s1: { thinking: null } });
  });

  it('shows nothing for a model without controls, in a compact composer or without a session', async () => {
    srv.state.modelControls = { 'ollama:llama3.2': null };
    const view = mount({ model: 'ollama:llama3.2' });
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByRole('button', { name: 'Thinking' })).toBeNull();
    view.rerender(
      <Composer
        sessionId="s1"
        resetKey="s1"
        connected
        compact
        model="tavrel:auto"
        models={['tavrel:auto']}
      />,
    );
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByRole('button', { name: 'Thinking' })).toBeNull();
    expect(screen.queryByTestId('model-picker')).toBeNull();
  });
});
