// The model choice of the root: the models the agent's persona wants, the
// ones the chosen machine (or this computer) offers, the machine's settings,
// whether the current model can run, and the selection from the composer and
// the model picker.
import { useCallback, useEffect, useMemo, useState, type MutableRefObject } from 'react';
import { accepted, fetchMachineSettings, type ApiAnswer } from '../api';
import { isModelReady, type ModelSettingsLike } from '../agents';
import { modelUsageProperties, usageAnalytics } from '../analytics';
import { personaOf, type PersonaRecord } from '../session';
import { objectOr, type RootSettings } from './rootSettings';

export interface ModelChoiceInputs {
  agent: string;
  personas: PersonaRecord[] | null;
  machine: string | null;
  settings: RootSettings;
  model: string;
  setModel: (model: string) => void;
  transcriptEmpty: boolean;
  running: boolean;
  // The session controller as it is now: a selection is refused while a turn
  // runs and is told to the session.
  controllerRef: MutableRefObject<{
    state: { running: boolean };
    setModel: (model: string) => void;
  } | null>;
}

export function useModelChoice({
  agent,
  personas,
  machine,
  settings,
  model,
  setModel,
  transcriptEmpty,
  running,
  controllerRef,
}: ModelChoiceInputs) {
  const [machineSettings, setMachineSettings] = useState<ApiAnswer | null>(null);
  // The latest read of the machine's settings failed: its models are unread,
  // not none, and a click on the model pill asks again.
  const [machineUnread, setMachineUnread] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const retryModels = useCallback(() => setAttempt((n) => n + 1), []);
  const persona = personaOf(agent, personas);
  const wanted = useMemo(
    () =>
      Array.isArray(persona?.models)
        ? (persona.models as unknown[]).filter((m): m is string => typeof m === 'string')
        : [],
    [persona],
  );
  const available: string[] = useMemo(
    () =>
      machine
        ? Array.isArray(machineSettings?.models)
          ? (machineSettings.models as string[])
          : []
        : settings.models,
    [machine, machineSettings, settings.models],
  );
  const unavailable = wanted.filter((m) => !available.includes(m));
  useEffect(() => {
    setMachineUnread(false);
    if (!machine) {
      setMachineSettings(null);
      return;
    }
    let alive = true;
    // A refused read is no settings record: taken for one, it would say the
    // machine has no ready model and turn a send into a request to connect one.
    fetchMachineSettings(machine)
      .then(accepted)
      .then(
        (answer) => {
          if (!alive) return;
          setMachineSettings(answer);
          setMachineUnread(false);
          if (typeof answer.model === 'string' && answer.model) setModel(answer.model);
        },
        () => {
          if (!alive) return;
          setMachineSettings(null);
          setMachineUnread(true);
        },
      );
    return () => {
      alive = false;
    };
  }, [machine, setModel, attempt]);
  useEffect(() => {
    if (wanted.length === 0 || !transcriptEmpty || running) return;
    if (wanted.includes(model)) return;
    setModel(wanted.find((m) => available.includes(m)) ?? wanted[0]);
  }, [wanted, available, model, transcriptEmpty, running, setModel]);
  const selectModel = useCallback(
    (next: string) => {
      usageAnalytics.track('model_select', modelUsageProperties(next));
      const controller = controllerRef.current;
      if (!controller || controller.state.running) return;
      setModel(next);
      controller.setModel(next);
    },
    [controllerRef, setModel],
  );
  let modelReady = true;
  if (machine) modelReady = isModelReady(model, machineSettings as ModelSettingsLike | null);
  else if (settings.configuredModel !== null)
    modelReady = isModelReady(model, {
      model: settings.configuredModel,
      model_ready: settings.modelReady,
      models: settings.models,
    });
  if (wanted.length > 0 && unavailable.includes(model)) modelReady = false;
  const labels = machine
    ? objectOr<Record<string, string>>(machineSettings?.model_labels, {})
    : settings.labels;
  return {
    persona,
    machineSettings,
    wanted,
    available,
    unavailable,
    selectModel,
    modelReady,
    labels,
    modelsUnread: machine !== null && machineUnread,
    retryModels,
  };
}
