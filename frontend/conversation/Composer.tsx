import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useTranslation } from 'react-i18next';
import { fetchSessionSkills, fetchSettings, inspectPdf } from '../shell/api';
import { isDesktopShell } from '../shell/bridge';
import { Icon } from '../shell/icons';
import {
  inlineImage,
  mergeAttachments,
  prepareAttachments,
  type AttachNotice,
  type Attachment,
} from './attachments';
import { AttachMenu } from './AttachMenu';
import { ModelControls } from './ModelControls';
import { ModelPicker } from './ModelPicker';
import { ModeMenu } from './ModeMenu';
import { clearDraft, loadDraft, saveDraft, type DraftSaveResult, type DraftSkill } from './drafts';
import { formatElapsed, levelBarHeights, useDictation, appendDictated } from './useDictation';
import type { TokenUsage } from './transcriptModel';
import './conversation.css';

export interface ComposerSkill extends DraftSkill {
  description?: string;
  scope?: string;
  enabled?: boolean;
}

export interface ComposerPrefill {
  text: string;
  attachments?: Attachment[];
  nonce?: unknown;
}

export interface ComposerProps {
  sessionId?: string;
  resetKey?: string;
  workspace?: string;
  compact?: boolean;
  connected?: boolean;
  running?: boolean;
  gateOpen?: boolean;
  gateKind?: 'question' | 'proposal';
  placeholder?: string;
  mode?: string;
  onModeChange?: (mode: string) => void;
  followsLead?: boolean;
  unattended?: boolean;
  onUnattendedChange?: (flag: boolean) => void;
  attendance?: 'attended' | 'inbox' | 'auto';
  onAutoAnswerChange?: (flag: boolean) => void;
  reviewerPaused?: boolean;
  model?: string;
  models?: string[];
  unavailableModels?: string[];
  wantedModels?: string[];
  modelLabels?: Record<string, string>;
  modelConfig?: Record<string, unknown>;
  modelReady?: boolean;
  modelsUnread?: boolean;
  onRetryModels?: () => void;
  onModelChange?: (model: string) => void;
  onPickModel?: () => void;
  onConnectModel?: () => void;
  usage?: TokenUsage;
  contextWindow?: number;
  contextBar?: boolean;
  prefill?: ComposerPrefill | null;
  statusSlot?: ReactNode;
  teamSlot?: ReactNode;
  approvalSlot?: ReactNode;
  onSend?: (text: string, attachments: Attachment[], skill?: string) => void;
  onInterrupt?: () => void;
  onConfigureVoiceInput?: () => void;
  onOpenMemory?: () => void;
}

export const noticeLineMs = 8000;
const draftSaveDelayMs = 600;

// Whether the skill popup is open for a text, and its query.
export function skillQuery(
  text: string,
  skill: ComposerSkill | null,
  sessionId?: string,
): string | null {
  if (skill || !sessionId || !text.startsWith('/')) return null;
  const rest = text.slice(1);
  return /\s/.test(rest) ? null : rest.toLowerCase();
}

function skillPrefixHolds(text: string, skill: ComposerSkill): boolean {
  const prefix = `/${skill.name}`;
  return text === prefix || text.startsWith(`${prefix} `);
}

// The message text of a send: without the chosen skill's prefix, trimmed.
export function messageText(text: string, skill: ComposerSkill | null): string {
  if (skill && skillPrefixHolds(text, skill)) return text.slice(skill.name.length + 1).trim();
  return text.trim();
}

// Files dropped or pasted onto the composer, as a list.
function imageFilesOf(data: DataTransfer | null): File[] {
  if (!data) return [];
  return Array.from(data.files ?? []).filter((f) => f.type.startsWith('image/'));
}

function carriesFiles(data: DataTransfer | null): boolean {
  return !!data && Array.from(data.types ?? []).includes('Files');
}

export function AttachmentChip({ a, onRemove }: { a: Attachment; onRemove: () => void }) {
  const { t } = useTranslation();
  return (
    <span className="attachment-chip">
      {a.kind === 'image' && inlineImage(a.data_url) ? (
        <img src={inlineImage(a.data_url)!} alt={a.name} className="attachment-thumb" />
      ) : (
        <Icon name="file" size={13} />
      )}
      <span className="attachment-name">{a.name}</span>
      <button
        type="button"
        className="chip-remove"
        title={t('common.remove')}
        aria-label={t('common.remove')}
        onClick={onRemove}
      >
        ✕
      </button>
    </span>
  );
}

export function Composer(props: ComposerProps) {
  const {
    sessionId,
    resetKey,
    workspace,
    compact = false,
    connected = false,
    running = false,
    gateOpen = false,
    gateKind,
    placeholder,
    followsLead = false,
    modelReady,
    prefill,
    statusSlot,
    teamSlot,
    approvalSlot,
  } = props;
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [skill, setSkill] = useState<ComposerSkill | null>(null);
  const [skills, setSkills] = useState<ComposerSkill[] | null>(null);
  const [highlight, setHighlight] = useState(0);
  const [notice, setNotice] = useState<string | null>(null);
  const [dragging, setDragging] = useState(false);
  const box = useRef<HTMLTextAreaElement>(null);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const saveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const live = useRef({ text, attachments, skill });
  live.current = { text, attachments, skill };
  const keyInUse = useRef<string | undefined>(undefined);
  const latest = useRef(props);
  latest.current = props;

  const showNotice = useCallback((message: string | null) => {
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
    noticeTimer.current = null;
    setNotice(message);
    if (message !== null) noticeTimer.current = setTimeout(() => setNotice(null), noticeLineMs);
  }, []);

  // Tells the user plainly when storage could not keep all of a draft.
  const reportSave = useCallback(
    (result: DraftSaveResult, here: boolean) => {
      if (!here) return;
      if (result.status === 'partial')
        showNotice(t('composer.draft_partial', { names: result.omitted.join(', ') }));
      else if (result.status === 'failed') showNotice(t('composer.draft_failed'));
    },
    [showNotice, t],
  );

  const saveNow = useCallback(
    (key: string | undefined, here: boolean) => {
      if (saveTimer.current) clearTimeout(saveTimer.current);
      saveTimer.current = null;
      if (!key) return;
      reportSave(saveDraft(key, live.current), here);
    },
    [reportSave],
  );

  // Drafts follow the reset key: the old draft is saved, the new one loaded.
  useLayoutEffect(() => {
    const previous = keyInUse.current;
    if (previous !== undefined && previous !== resetKey) saveNow(previous, false);
    keyInUse.current = resetKey;
    const draft = loadDraft(resetKey);
    setText(draft?.text ?? '');
    setAttachments(draft?.attachments ?? []);
    setSkill((draft?.skill as ComposerSkill | null) ?? null);
    live.current = {
      text: draft?.text ?? '',
      attachments: draft?.attachments ?? [],
      skill: (draft?.skill as ComposerSkill | null) ?? null,
    };
    showNotice(
      draft?.omitted
        ? t('composer.draft_restored_without', { names: draft.omitted.join(', ') })
        : null,
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [resetKey]);

  // The draft is also written shortly after every change, so that a
  // refused write is noticed while the user is still here to be told.
  const changed = useRef(false);
  useEffect(() => {
    if (!changed.current) return;
    changed.current = false;
    if (saveTimer.current) clearTimeout(saveTimer.current);
    const key = keyInUse.current;
    saveTimer.current = setTimeout(() => saveNow(key, true), draftSaveDelayMs);
  }, [text, attachments, skill, saveNow]);

  useEffect(() => {
    const onLeave = () => saveNow(keyInUse.current, false);
    window.addEventListener('pagehide', onLeave);
    window.addEventListener('beforeunload', onLeave);
    return () => {
      window.removeEventListener('pagehide', onLeave);
      window.removeEventListener('beforeunload', onLeave);
      onLeave();
      if (noticeTimer.current) clearTimeout(noticeTimer.current);
    };
  }, [saveNow]);

  const edit = (next: {
    text?: string;
    attachments?: Attachment[];
    skill?: ComposerSkill | null;
  }) => {
    changed.current = true;
    if (next.text !== undefined) setText(next.text);
    if (next.attachments !== undefined) setAttachments(next.attachments);
    if (next.skill !== undefined) setSkill(next.skill);
  };

  const noticeText = (n: AttachNotice): string =>
    n.key === 'composer.pdf_unreadable'
      ? t(n.key, { name: n.values.name, error: n.values.error ?? t('composer.pdf_could_not_read') })
      : t(n.key, n.values);

  // Files from the chooser, a drop or a paste: checked and read, then merged
  // into the list held at that moment. Files read for one session are not
  // added to another one that was opened meanwhile.
  const addFiles = async (files: File[]) => {
    const key = keyInUse.current;
    const added = await prepareAttachments(
      files,
      { settings: () => fetchSettings(), inspect: inspectPdf },
      (n) => {
        if (keyInUse.current === key) showNotice(noticeText(n));
      },
    );
    if (added.length === 0 || keyInUse.current !== key) return;
    edit({ attachments: mergeAttachments(live.current.attachments, added) });
  };

  // A prefill from outside replaces the text and adds its attachments. It is
  // applied before the browser paints, so that the box never shows empty in
  // between (a cancelled send gives its text back in the same frame).
  const prefillNonce = useRef<unknown>(undefined);
  useLayoutEffect(() => {
    if (!prefill || prefill.nonce === prefillNonce.current) return;
    prefillNonce.current = prefill.nonce;
    edit({
      text: prefill.text,
      attachments: prefill.attachments?.length
        ? mergeAttachments(live.current.attachments, prefill.attachments)
        : undefined,
    });
    box.current?.focus();
  }, [prefill]);

  const dictation = useDictation(!compact && isDesktopShell(), {
    onText: (answer) => edit({ text: appendDictated(live.current.text, answer) }),
    onConfigure: () => latest.current.onConfigureVoiceInput?.(),
    onFocus: () => box.current?.focus(),
  });
  const busy = dictation.busyLabel !== null;

  // The skill popup.
  const query = skillQuery(text, skill, sessionId);
  const popupOpen = query !== null;
  useEffect(() => {
    if (!popupOpen) {
      setSkills(null);
      setHighlight(0);
      return;
    }
    if (!sessionId) return;
    let current = true;
    fetchSessionSkills(sessionId, workspace ?? '').then(
      (list) => {
        if (current)
          setSkills(
            list.filter(
              (s): s is ComposerSkill => typeof s?.name === 'string' && s.enabled !== false,
            ),
          );
      },
      () => {
        if (current) setSkills([]);
      },
    );
    return () => {
      current = false;
    };
  }, [popupOpen, sessionId, workspace]);
  const entries =
    popupOpen && skills ? skills.filter((s) => s.name.toLowerCase().includes(query)) : [];

  // A chosen skill is dropped once its prefix no longer begins the text.
  useEffect(() => {
    if (skill && !skillPrefixHolds(text, skill)) setSkill(null);
  }, [text, skill]);

  // The box grows with its text up to six lines.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    el.style.height = 'auto';
    const style = window.getComputedStyle(el);
    const lineHeight = Number.parseFloat(style.lineHeight) || 22;
    const padding =
      (Number.parseFloat(style.paddingTop) || 0) + (Number.parseFloat(style.paddingBottom) || 0);
    const limit = lineHeight * 6 + padding;
    const content = el.scrollHeight;
    el.style.height = `${Math.max(24, Math.min(content, limit))}px`;
    el.style.overflowY = content > limit ? 'auto' : 'hidden';
  }, [text]);

  const takeSkill = (entry: ComposerSkill) => {
    edit({ skill: entry, text: `/${entry.name} ` });
    box.current?.focus();
  };

  const recording = dictation.recording;
  const hasContent = text.trim() !== '' || attachments.length > 0 || skill !== null;

  const send = () => {
    if (popupOpen) return;
    const message = messageText(text, skill);
    if (!connected) return;
    if (message === '' && attachments.length === 0 && !skill) return;
    if (running && !gateOpen) return;
    if (recording || busy) return;
    if (modelReady === false) {
      latest.current.onConnectModel?.();
      return;
    }
    latest.current.onSend?.(message, attachments, skill?.name);
    setText('');
    setAttachments([]);
    setSkill(null);
    live.current = { text: '', attachments: [], skill: null };
    if (saveTimer.current) clearTimeout(saveTimer.current);
    clearDraft(resetKey);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    if (popupOpen) {
      if (event.key === 'ArrowDown') {
        event.preventDefault();
        setHighlight((h) => Math.min(h + 1, Math.max(0, entries.length - 1)));
      } else if (event.key === 'ArrowUp') {
        event.preventDefault();
        setHighlight((h) => Math.max(h - 1, 0));
      } else if (event.key === 'Escape') {
        event.preventDefault();
        edit({ text: '' });
      } else if (event.key === 'Enter' && !event.shiftKey) {
        event.preventDefault();
        const entry = entries[highlight];
        if (entry) takeSkill(entry);
      }
      return;
    }
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      send();
    }
  };

  const shownPlaceholder = gateOpen
    ? gateKind === 'question'
      ? t('composer.placeholder_question')
      : t('composer.placeholder_gate')
    : placeholder || t('composer.placeholder');

  const showMic = !compact && dictation.enabled;
  const micTitle =
    dictation.busyLabel ??
    (recording
      ? t('composer.voice.stop_transcribe')
      : dictation.ready
        ? t('composer.voice.start_dictation')
        : t('composer.voice.configure'));
  const micName = recording
    ? t('composer.voice.stop_dictation')
    : dictation.ready
      ? t('composer.voice.start_dictation_btn')
      : t('composer.voice.configure');
  const stopShown = running && !gateOpen;

  return (
    <div className={`composer${compact ? ' composer-compact' : ''}`}>
      {statusSlot}
      {approvalSlot}
      {dictation.error && (
        <div className="composer-error" role="alert">
          {dictation.error}
        </div>
      )}
      {dictation.notice && (
        <div className="composer-notice" role="status" data-testid="dictation-notice">
          <span>{dictation.notice}</span>
        </div>
      )}
      {notice && (
        <div className="composer-notice" data-testid="composer-notice">
          <span>{notice}</span>
          <button
            type="button"
            className="chip-remove"
            title={t('common.dismiss')}
            aria-label={t('common.dismiss')}
            onClick={() => showNotice(null)}
          >
            ✕
          </button>
        </div>
      )}
      {attachments.length > 0 && (
        <div className="attachment-row">
          {attachments.map((a, index) => (
            <AttachmentChip
              key={index}
              a={a}
              onRemove={() => edit({ attachments: attachments.filter((_, i) => i !== index) })}
            />
          ))}
        </div>
      )}
      {teamSlot}
      <div
        className={`composer-box${dragging ? ' dragging' : ''}`}
        onDragOver={(event) => {
          if (!carriesFiles(event.dataTransfer)) return;
          event.preventDefault();
          if (!dragging) setDragging(true);
        }}
        onDragLeave={(event) => {
          const to = event.relatedTarget as Node | null;
          if (to && event.currentTarget.contains(to)) return;
          setDragging(false);
        }}
        onDrop={(event) => {
          setDragging(false);
          const files = Array.from(event.dataTransfer?.files ?? []);
          if (files.length === 0) return;
          event.preventDefault();
          void addFiles(files);
        }}
      >
        {popupOpen && (
          <div
            className="skill-popup"
            role="listbox"
            aria-label={t('onmachine.composer.skills_aria')}
          >
            {skills === null ? (
              <div className="skill-popup-note">{t('onmachine.composer.skills_loading')}</div>
            ) : entries.length === 0 ? (
              <div className="skill-popup-note">{t('onmachine.composer.skills_none')}</div>
            ) : (
              entries.map((entry, index) => (
                <div
                  key={entry.name}
                  role="option"
                  aria-selected={index === highlight}
                  className="skill-popup-row"
                  onMouseEnter={() => setHighlight(index)}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => takeSkill(entry)}
                >
                  <span className="skill-popup-name">/{entry.name}</span>
                  <span className="skill-popup-desc">{entry.description}</span>
                  <span className="skill-popup-scope">{entry.scope}</span>
                </div>
              ))
            )}
          </div>
        )}
        <textarea
          ref={box}
          className="composer-input"
          rows={1}
          dir="auto"
          value={text}
          placeholder={shownPlaceholder}
          aria-label={shownPlaceholder}
          onChange={(event) => edit({ text: event.target.value })}
          onKeyDown={onKeyDown}
          onPaste={(event) => {
            const images = imageFilesOf(event.clipboardData);
            if (images.length === 0) return;
            event.preventDefault();
            void addFiles(images);
          }}
        />
        <div className="composer-row">
          <AttachMenu
            sessionRows={!compact && workspace !== undefined}
            sessionId={sessionId}
            onFiles={(files) => void addFiles(files)}
            onOpenMemory={props.onOpenMemory}
          />
          {recording ? (
            <span className="dictation-live">
              <span className="level-bars" data-testid="level-bars" aria-hidden="true">
                {levelBarHeights(dictation.levels).map((height, index) => (
                  <span key={index} className="level-bar" style={{ height }} />
                ))}
              </span>
              <span className="dictation-clock" data-testid="dictation-clock">
                {formatElapsed(dictation.elapsed)}
              </span>
            </span>
          ) : followsLead ? (
            <span
              className="composer-pill composer-static"
              title={t('onmachine.composer.follows_lead_title')}
            >
              {t('onmachine.composer.follows_lead')}
            </span>
          ) : workspace !== undefined ? (
            <ModeMenu
              mode={props.mode}
              onModeChange={props.onModeChange}
              unattended={props.unattended}
              onUnattendedChange={props.onUnattendedChange}
              attendance={props.attendance}
              onAutoAnswerChange={props.onAutoAnswerChange}
              reviewerPaused={props.reviewerPaused}
            />
          ) : null}
          {dictation.transcribing && <span className="composer-busy">{dictation.busyLabel}</span>}
          <span className="composer-gap" />
          {!compact && !recording && (
            <ModelPicker
              model={props.model}
              models={props.models}
              unavailableModels={props.unavailableModels}
              wantedModels={props.wantedModels}
              modelLabels={props.modelLabels}
              modelConfig={props.modelConfig}
              modelReady={modelReady}
              modelsUnread={props.modelsUnread}
              onRetryModels={props.onRetryModels}
              usage={props.usage}
              contextWindow={props.contextWindow}
              contextBar={props.contextBar}
              onModelChange={props.onModelChange}
              onPickModel={props.onPickModel}
              onConnectModel={props.onConnectModel}
            />
          )}
          {!compact && sessionId && props.models && props.models.length > 0 && (
            <ModelControls
              sessionId={sessionId}
              model={props.model}
              onPickModel={props.onPickModel}
            />
          )}
          {showMic && (
            <button
              type="button"
              className={`composer-mic${recording ? ' recording' : ''}${busy ? ' busy' : ''}${!dictation.ready && !recording ? ' unready' : ''}`}
              title={micTitle}
              aria-label={micName}
              aria-disabled={!dictation.ready && !recording ? true : undefined}
              disabled={busy}
              onClick={() => void dictation.toggle()}
            >
              <Icon name={recording ? 'stop' : 'mic'} size={16} />
            </button>
          )}
          {stopShown ? (
            <button
              type="button"
              className="btn composer-stop"
              onClick={() => latest.current.onInterrupt?.()}
            >
              <Icon name="stop" size={12} />
              {t('composer.stop')}
            </button>
          ) : (
            <button
              type="button"
              className={`composer-send${hasContent && connected && !recording && !busy ? ' ready' : ''}`}
              aria-label={t('common.send')}
              title={modelReady === false ? t('composer.connect_to_send') : t('common.send')}
              disabled={!connected || recording || busy}
              onClick={send}
            >
              ↑
            </button>
          )}
        </div>
      </div>
      <div className="composer-live-region" role="status" aria-live="polite">
        {recording
          ? t('composer.listening_sr', { time: formatElapsed(dictation.elapsed) })
          : (dictation.busyLabel ?? '')}
      </div>
    </div>
  );
}
