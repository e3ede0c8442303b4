import { useId, useState } from 'react';
import { Icon } from '../shell/icons';
import {
  chartPeak,
  exampleRoles,
  examplesBase,
  workExamples,
  type ExampleRole,
  type WorkExample,
} from './workExamples';
import './desk.css';
import { Dialog } from '../shell/layers/Dialog';

// The gallery's texts stay in English in every language: the examples
// themselves are English sample documents.

const usDollars = (value: number) => '$' + value.toLocaleString('en-US');

// The small preview on a card: the tag, the output title, then the one
// picture that suits the example best.
export function ExampleArt({ example }: { example: WorkExample }) {
  let picture: React.ReactNode;
  if (example.chart)
    picture = (
      <div className="work-art-bars">
        {example.chart.map((point) => (
          <div key={point.label} className="work-art-bar">
            <span style={{ height: `${(point.value / chartPeak) * 68}px` }} />
            <small>{point.label}</small>
          </div>
        ))}
      </div>
    );
  else if (example.visual === 'website')
    picture = (
      <div className="work-art-site">
        <div className="work-art-hero">
          <span>Design that makes</span>
          <span>the next step clear.</span>
        </div>
        <div className="work-art-tiles">
          <span />
          <span />
        </div>
      </div>
    );
  else if (example.rows)
    picture = (
      <ul className="work-art-rows">
        {example.rows.slice(0, 3).map((row, index) => (
          <li key={index}>
            <i aria-hidden="true" />
            <span>{row[0]}</span>
            <small>{row[row.length - 1]}</small>
          </li>
        ))}
      </ul>
    );
  else
    picture = (
      <div className="work-art-metrics">
        {example.metrics.map((metric) => (
          <div key={metric.label}>
            <b>{metric.value}</b>
            <small>{metric.label}</small>
          </div>
        ))}
        <span className="work-art-line" />
        <span className="work-art-line" />
        <span className="work-art-line" />
      </div>
    );
  return (
    <div className={`work-art work-art-${example.visual}`} aria-hidden="true">
      <span className="work-art-kicker">{example.kicker}</span>
      <b className="work-art-title">{example.outputTitle}</b>
      {picture}
    </div>
  );
}

// One example in full: what it started from, the request, the steps and the
// sample result, with its files and "Make it yours".
export function ExampleDialog({
  example,
  onClose,
  onUse,
}: {
  example: WorkExample;
  onClose: () => void;
  onUse: (template: string) => void;
}) {
  return (
    <Dialog
      className="work-example-dialog"
      labelledBy={`example-title-${example.id}`}
      onClose={onClose}
      closeOnBackdrop
    >
      {/* Fixed English, as the gallery below: marked so, or an Arabic page
          would set it right to left with its punctuation on the wrong side. */}
      <div className="work-example-body" lang="en" dir="ltr">
        <header className="work-example-head">
          <div>
            <span className="work-example-role">{example.role + ' · prepared example'}</span>
            <h2 id={`example-title-${example.id}`}>{example.title}</h2>
          </div>
          <button
            type="button"
            className="ocean-icon-button"
            aria-label="Close example"
            onClick={onClose}
          >
            <Icon name="x" size={16} />
          </button>
        </header>
        <section className="work-example-context" aria-label="Example materials">
          <span className="work-example-eyebrow">THE STARTING POINT</span>
          <p>{example.description}</p>
          <ul>
            {example.inputs.map((input) => (
              <li key={input}>
                <Icon name="file" size={13} /> {input}
              </li>
            ))}
          </ul>
        </section>
        <details className="work-example-prompt">
          <summary>The full request</summary>
          <p>{example.prompt}</p>
        </details>
        <ol className="work-example-workflow" aria-label="Illustrative workflow">
          {example.workflow.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
        <article className={`work-example-result work-example-result-${example.visual}`}>
          <span className="work-art-kicker">{example.kicker}</span>
          <h3>{example.outputTitle}</h3>
          {example.metrics.length > 0 && (
            <div className="work-example-metrics" data-testid="example-metrics">
              {example.metrics.map((metric) => (
                <div key={metric.label}>
                  <b>{metric.value}</b> <span>{metric.label}</span>
                </div>
              ))}
            </div>
          )}
          {example.chart && (
            <figure className="work-example-chart">
              <div className="work-example-bars">
                {example.chart.map((point) => (
                  <div key={point.label} className="work-example-bar">
                    <small>{usDollars(point.value)}</small>
                    <span style={{ height: `${(point.value / chartPeak) * 120}px` }} />
                    <small>{point.label}</small>
                  </div>
                ))}
              </div>
              <figcaption>Weekly revenue · USD · sample data</figcaption>
            </figure>
          )}
          {example.rows && (
            <table className="work-example-table">
              {example.columns && (
                <thead>
                  <tr>
                    {example.columns.map((column) => (
                      <th key={column}>{column}</th>
                    ))}
                  </tr>
                </thead>
              )}
              <tbody>
                {example.rows.map((row, index) => (
                  <tr key={index}>
                    {row.map((cell, column) => (
                      <td key={column}>{cell}</td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          {example.sections.map((section) => (
            <section key={section.title}>
              <h4>{section.title}</h4>
              {section.body && <p>{section.body}</p>}
              {section.items && (
                <ul>
                  {section.items.map((item) => (
                    <li key={item}>{item}</li>
                  ))}
                </ul>
              )}
            </section>
          ))}
          <p className="work-example-disclosure">
            A prepared example using fictional information. Your own results will depend on your
            files, instructions, and selected model.
          </p>
        </article>
        <footer className="work-example-foot">
          <span>Sample data · free to explore</span>
          {example.sourceFile && (
            <a className="btn" href={examplesBase + example.sourceFile} download>
              Source CSV
            </a>
          )}
          <a className="btn" href={examplesBase + example.pdf} download>
            Download PDF
          </a>
          <button type="button" className="btn btn-primary" onClick={() => onUse(example.template)}>
            Make it yours
          </button>
        </footer>
      </div>
    </Dialog>
  );
}

export function WorkExamplesSection({ onPrefill }: { onPrefill: (text: string) => void }) {
  const [role, setRole] = useState<ExampleRole>(exampleRoles[0]);
  const [open, setOpen] = useState<WorkExample | null>(null);
  const cardId = useId();
  const shown = workExamples.filter((example) => example.role === role);
  return (
    // The gallery's texts are fixed English in every language of the page, so
    // they are marked as English and laid out left to right: under Arabic a
    // question mark or full stop would otherwise open the line.
    <section className="work-examples" data-testid="work-examples" lang="en" dir="ltr">
      <div className="work-examples-head">
        <h2>What could your next workday look like?</h2>
        <p>Explore complete examples for your role.</p>
        <span className="work-examples-tag">Free to explore</span>
      </div>
      <div className="work-examples-roles" role="group" aria-label="Professional roles">
        {exampleRoles.map((name) => (
          <button
            key={name}
            type="button"
            aria-pressed={name === role}
            onClick={() => setRole(name)}
          >
            {name}
          </button>
        ))}
      </div>
      <div className="work-examples-grid">
        {shown.map((example) => (
          // The card is a plain container: its one control is the visible
          // call to action, named by that text and the title and described
          // by the rest, and stretched over the whole card so a click
          // anywhere on it still opens the example.
          <div key={example.id} className="work-example-card">
            <ExampleArt example={example} />
            <span className="work-example-format" id={`${cardId}-${example.id}-format`}>
              {example.format}
            </span>
            <b id={`${cardId}-${example.id}-title`}>{example.title}</b>
            <span className="work-example-desc" id={`${cardId}-${example.id}-desc`}>
              {example.description}
            </span>
            <button
              type="button"
              className="work-example-go"
              id={`${cardId}-${example.id}-go`}
              aria-labelledby={`${cardId}-${example.id}-go ${cardId}-${example.id}-title`}
              aria-describedby={`${cardId}-${example.id}-format ${cardId}-${example.id}-desc`}
              onClick={() => setOpen(example)}
            >
              View example <Icon name="arrowRight" size={12} />
            </button>
          </div>
        ))}
      </div>
      {open && (
        <ExampleDialog
          example={open}
          onClose={() => setOpen(null)}
          onUse={(template) => {
            setOpen(null);
            onPrefill(template);
          }}
        />
      )}
    </section>
  );
}
