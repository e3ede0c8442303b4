import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { VirtualRows } from '../shell/VirtualRows';
import { shownError, modelHubRequest, queryValue } from '../shell/api';
import { gigabytes } from './modelLibraryModel';
import { modelHubRepoUrl } from './serviceSites';
import './modelLibrary.css';

export interface HubFile {
  filename: string;
  bytes: number;
  note?: string;
  compatible: boolean;
}

export interface HubRepoFiles {
  repo: string;
  license: string;
  capability_hint: string;
  gated: boolean;
  files: HubFile[];
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function hubRepoFilesOf(answer: Record<string, unknown>, asked: string): HubRepoFiles {
  const files = Array.isArray(answer.files) ? answer.files : [];
  return {
    repo: text(answer.repo) || asked,
    license: text(answer.license),
    capability_hint: text(answer.capability_hint),
    gated: answer.gated === true,
    files: files.flatMap((entry): HubFile[] => {
      if (!entry || typeof entry !== 'object') return [];
      const record = entry as Record<string, unknown>;
      if (typeof record.filename !== 'string' || !record.filename) return [];
      const file: HubFile = {
        filename: record.filename,
        bytes: typeof record.bytes === 'number' ? record.bytes : 0,
        compatible: record.compatible === true,
      };
      if (typeof record.note === 'string' && record.note) file.note = record.note;
      return [file];
    }),
  };
}

// A read that was given up after its time limit says so; any other failure
// shows the server's words or the view's own.
function failureText(reason: unknown, fallback: string, timedOut: string): string {
  if (reason instanceof DOMException && reason.name === 'AbortError') return timedOut;
  return shownError(reason, fallback);
}

const capabilityKeys: Record<string, string> = {
  image: 'dazaze.hub_vision_unverified',
  multimodal: 'dazaze.hub_multimodal_unverified',
};

// Searches the model hub for further models and asks the local server to
// download one file of a repository. A search and a listing share one
// counter, so only the newest of them is ever applied.
export function HubSearch({ onAdded }: { onAdded: () => void }) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<string[]>([]);
  const [repo, setRepo] = useState<HubRepoFiles | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(0);
  const fallback = t('dazaze.models_error');

  const search = async () => {
    const ticket = ++latest.current;
    setError(null);
    setLoading(true);
    setRepo(null);
    try {
      const answer = await modelHubRequest(`search?q=${queryValue(query)}`);
      if (ticket !== latest.current) return;
      const list = Array.isArray(answer.models) ? answer.models : [];
      setResults(
        list.flatMap((entry) =>
          entry && typeof (entry as { repo?: unknown }).repo === 'string'
            ? [(entry as { repo: string }).repo]
            : [],
        ),
      );
    } catch (reason) {
      if (ticket === latest.current)
        setError(failureText(reason, fallback, t('outcome.search_timed_out')));
    } finally {
      if (ticket === latest.current) setLoading(false);
    }
  };

  const list = async (name: string) => {
    const ticket = ++latest.current;
    setError(null);
    setLoading(true);
    try {
      const answer = await modelHubRequest(`files?repo=${queryValue(name)}`);
      if (ticket === latest.current) setRepo(hubRepoFilesOf(answer, name));
    } catch (reason) {
      if (ticket === latest.current)
        setError(failureText(reason, fallback, t('outcome.search_timed_out')));
    } finally {
      if (ticket === latest.current) setLoading(false);
    }
  };

  const download = async (file: HubFile) => {
    if (!repo) return;
    setLoading(true);
    setError(null);
    try {
      await modelHubRequest('download', { repo: repo.repo, filename: file.filename });
      setRepo(null);
      setResults([]);
      onAdded();
    } catch (reason) {
      setError(failureText(reason, fallback, t('outcome.search_timed_out')));
    } finally {
      setLoading(false);
    }
  };

  return (
    <details className="ocean-hub">
      <summary>{t('dazaze.hub_title')}</summary>
      <p>{t('dazaze.hub_hint')}</p>
      <form
        className="ocean-hub-form"
        onSubmit={(event) => {
          event.preventDefault();
          // While loading the submit button is disabled, which also stops
          // Enter in the field from submitting.
          if (query.trim().length >= 2) void search();
        }}
      >
        <input
          type="text"
          aria-label={t('dazaze.hub_search')}
          placeholder="Mistral, Gemma, Llama…"
          maxLength={120}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        <button
          type="submit"
          className="btn btn-quiet"
          disabled={loading || query.trim().length < 2}
        >
          {t('dazaze.hub_search')}
        </button>
      </form>
      {loading && <p role="status">{t('dazaze.loading_models')}</p>}
      {error && (
        <p role="alert" className="text-danger">
          {error}
        </p>
      )}
      {repo ? (
        <div className="ocean-hub-files">
          <button type="button" className="btn btn-quiet" onClick={() => setRepo(null)}>
            {t('dazaze.hub_back')}
          </button>
          <h3>{repo.repo}</h3>
          <p>
            {t('dazaze.hub_license')}: {repo.license} ·{' '}
            <a href={modelHubRepoUrl(repo.repo)} target="_blank" rel="noopener noreferrer">
              {t('dazaze.hub_card')}
            </a>
          </p>
          <p>{t(capabilityKeys[repo.capability_hint] ?? 'dazaze.hub_vision_unknown')}</p>
          <p>{t(repo.gated ? 'dazaze.hub_gated' : 'dazaze.hub_compatibility')}</p>
          {repo.files.length === 0 && <p>{t('dazaze.hub_no_files')}</p>}
          {repo.files.map((file) => (
            <div key={file.filename} className="ocean-hub-row">
              <strong>{file.filename}</strong>
              <span>{gigabytes(file.bytes)}</span>
              {file.note && <span>{file.note}</span>}
              <button
                type="button"
                className="btn btn-quiet"
                disabled={loading || repo.gated || !file.compatible}
                onClick={() => void download(file)}
              >
                {t('dazaze.download')}
              </button>
            </div>
          ))}
        </div>
      ) : (
        <VirtualRows
          className="ocean-hub-results"
          count={results.length}
          rowKey={(index) => results[index]}
          estimateSize={36}
          renderRow={(index) => (
            <button
              type="button"
              className="ocean-hub-result"
              disabled={loading}
              onClick={() => void list(results[index])}
            >
              <span>{results[index]}</span> <span aria-hidden="true">→</span>
            </button>
          )}
        />
      )}
    </details>
  );
}
