import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { siGithub } from 'simple-icons';
import { setMarks } from './setMarks';
import {
  ConnectorBadge,
  ConnectorIcon,
  CredentialMark,
  Icon,
  PageHeading,
  brandColor,
  brandStyle,
  connectorLabel,
  connectorLogos,
  credentialIcons,
  hexToRgba,
  iconNames,
  isDarkColor,
  lookupConnectorLogo,
} from './index';

afterEach(cleanup);

describe('Icon', () => {
  it('has the 54 names', () => {
    expect(iconNames).toHaveLength(54);
  });

  it.each(iconNames.filter((name) => name !== 'logo'))('draws %s in the 24-unit box', (name) => {
    const { container } = render(<Icon name={name} size={20} className="extra" />);
    const svg = container.querySelector('svg')!;
    expect(svg).toHaveAttribute('viewBox', '0 0 24 24');
    expect(svg).toHaveAttribute('width', '20');
    expect(svg).toHaveAttribute('height', '20');
    expect(svg).toHaveAttribute('aria-hidden', 'true');
    expect(svg).toHaveAttribute('data-icon', name);
    expect(svg).toHaveClass('extra');
    expect(svg.childElementCount).toBeGreaterThan(0);
    const filled = ['sparkle', 'stop', 'diamond', 'moreHorizontal'].includes(name);
    expect(svg.getAttribute('fill')).toBe(filled ? 'currentColor' : 'none');
    expect(svg.getAttribute('stroke')).toBe(filled ? 'none' : 'currentColor');
    if (!filled) expect(svg).toHaveAttribute('stroke-width', '1.7');
  });

  it.each([
    [16, '4.16px'],
    [8, '3px'],
  ])('draws the logo as the application image at %d with rounded corners', (size, radius) => {
    const { container } = render(<Icon name="logo" size={size} />);
    const image = container.querySelector('img')!;
    expect(image).toHaveAttribute('src', '/tavrel/icon.png');
    expect(image).toHaveAttribute('alt', '');
    expect(image).toHaveAttribute('width', String(size));
    expect(image.style.borderRadius).toBe(radius);
  });

  it.each(['nothing', 'toString', 'constructor', ''])('draws nothing for %j', (name) => {
    const { container } = render(<Icon name={name} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe('connector marks', () => {
  it.each([
    [' slack ', 'slack', 'Slack'],
    ['Slack', 'fallback', 'Connector'],
    ['toString', 'fallback', 'Connector'],
    ['constructor', 'fallback', 'Connector'],
    ['__proto__', 'fallback', 'Connector'],
    [undefined, 'fallback', 'Connector'],
    ['github', 'github', 'GitHub'],
    ['google_calendar', 'google_calendar', 'Google Calendar'],
    ['monday', 'monday', 'monday.com'],
  ])('looks up %j as %s', (key, expectedKey, label) => {
    const { key: found, entry } = lookupConnectorLogo(key);
    expect(found).toBe(expectedKey);
    expect(entry.label).toBe(label);
  });

  it('names each mark of the set as the set does, and has a drawing for each', () => {
    const fromSet = Object.keys(connectorLogos).filter((key) => key in setMarks);
    expect(fromSet).toHaveLength(25);
    for (const key of fromSet) expect(connectorLogos[key].label).toBe(setMarks[key].title);
    for (const [kind, name] of [
      ['gh', 'github'],
      ['kube', 'kubernetes'],
      ['npm', 'npm'],
      ['docker', 'docker'],
      ['gcloud', 'google_cloud'],
      ['terraform', 'terraform'],
    ]) {
      expect(credentialIcons[kind].label).toBe(setMarks[name].title);
      expect(credentialIcons[kind].color).toBe(`#${setMarks[name].hex}`);
    }
  });

  it('holds the set marks, our filled marks and our line marks', () => {
    const keys = Object.keys(connectorLogos);
    expect(keys).toHaveLength(41);
    for (const key of ['slack', 'salesforce', 'outlook', 'canva'])
      expect(connectorLogos[key].kind).toBe('filled');
    for (const key of [
      'attio',
      'monday',
      'descript',
      'clay',
      'close',
      'docusign',
      'amplitude',
      'apollo',
    ]) {
      expect(connectorLogos[key].kind).toBe('line');
    }
    for (const key of ['hunter', 'email', 'browser', 'mcp'])
      expect(connectorLogos[key].kind).toBe('line');
  });

  it.each([
    [{ brand_color: '  #4a154b ' }, '#4a154b'],
    [{ brand_color: '   ' }, '#6b7280'],
    [{}, '#6b7280'],
    [null, '#6b7280'],
  ])('takes the brand colour of %j as %s', (record, expected) => {
    expect(brandColor(record)).toBe(expected);
  });

  it.each([
    ['#abc', 0.12, 'rgba(170, 187, 204, 0.12)'],
    ['  #FF9900 ', 0.5, 'rgba(255, 153, 0, 0.5)'],
    ['181717', 1, 'rgba(24, 23, 23, 1)'],
    ['red', 0.12, ''],
    ['#12345', 0.12, ''],
    ['##abc', 0.12, ''],
  ])('turns %j with %d into %j', (colour, alpha, expected) => {
    expect(hexToRgba(colour, alpha)).toBe(expected);
  });

  it('falls back to the hairline colour for a soft colour it cannot make', () => {
    expect(brandStyle('red')).toEqual({
      '--brand': 'red',
      '--brand-soft': 'var(--line)',
      color: 'red',
    });
    expect(brandStyle('#abc')['--brand-soft']).toBe('rgba(170, 187, 204, 0.12)');
  });

  it.each([
    ['#181717', true],
    ['#FF9900', false],
    ['#4a154b', true],
    ['#fff', false],
    ['xyz', false],
  ])('tells whether %s is dark: %s', (colour, expected) => {
    expect(isDarkColor(colour)).toBe(expected);
  });

  it.each([
    [{ label: 'Record label', title: 'Record title' }, 'Explicit', 'Explicit'],
    [{ label: 'Record label', title: 'Record title' }, undefined, 'Record label'],
    [{ title: 'Record title' }, undefined, 'Record title'],
    [{}, undefined, 'Table label'],
  ])('labels %j (title %j) as %j', (record, title, expected) => {
    expect(connectorLabel(record, 'Table label', title)).toBe(expected);
  });
});

describe('ConnectorIcon and ConnectorBadge', () => {
  it('draws a named, branded mark', async () => {
    render(<ConnectorIcon connector={{ logo: 'github', brand_color: '#181717' }} size={22} />);
    const icon = screen.getByRole('img', { name: 'GitHub' });
    expect(icon).toHaveClass('connector-icon');
    expect(icon).toHaveAttribute('title', 'GitHub');
    expect(icon).toHaveAttribute('data-logo', 'github');
    expect(icon).toHaveAttribute('data-brand', 'github');
    expect(icon).toHaveAttribute('data-dark-mark');
    expect(icon.style.getPropertyValue('--brand')).toBe('#181717');
    expect(icon.style.getPropertyValue('--brand-soft')).toBe('rgba(24, 23, 23, 0.12)');
    expect(icon.style.width).toBe('22px');
    // The set's drawings come with a chunk of their own, after the mark's box.
    await waitFor(() => expect(icon.querySelector('svg path')).toHaveAttribute('d', siGithub.path));
  });

  it('uses the fallback plug for an unknown logo and marks no light colour as dark', () => {
    render(
      <ConnectorIcon connector={{ logo: 'unknown', brand_color: '#FF9900', label: 'Thing' }} />,
    );
    const icon = screen.getByRole('img', { name: 'Thing' });
    expect(icon).toHaveAttribute('data-logo', 'fallback');
    expect(icon).not.toHaveAttribute('data-dark-mark');
    expect(icon.style.width).toBe('18px');
  });

  it.each([
    [32, '18px'],
    [44, '25px'],
    [undefined, '18px'],
  ])('a badge of size %s holds an icon of %s', (size, inner) => {
    render(
      <ConnectorBadge
        connector={{ logo: 'slack', brand_color: '#4a154b' }}
        size={size}
        title="Team chat"
      />,
    );
    const [badge, inside] = screen.getAllByRole('img', { name: 'Team chat' });
    expect(badge).toHaveClass('connector-badge');
    expect(badge).toContainElement(inside);
    expect(badge).toHaveAttribute('data-logo', 'slack');
    const icon = badge.querySelector('.connector-icon') as HTMLElement;
    expect(icon.style.width).toBe(inner);
    expect(icon).toHaveAttribute('aria-label', 'Team chat');
  });
});

describe('credential marks', () => {
  it.each([
    ['gh', '#181717'],
    ['aws', '#FF9900'],
    ['aws-credentials', '#FF9900'],
    ['kube', '#326CE5'],
    ['npm', '#CB3837'],
    ['docker', '#2496ED'],
    ['gcloud', '#4285F4'],
    ['terraform', '#844FBA'],
  ])('%s is drawn in %s', (kind, colour) => {
    expect(credentialIcons[kind].color).toBe(colour);
    const { container } = render(<CredentialMark kind={kind} />);
    expect(container.querySelector('svg')).toHaveAttribute('fill', colour);
  });

  it('draws nothing for an unknown kind', () => {
    const { container } = render(<CredentialMark kind="constructor" />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe('PageHeading', () => {
  it('holds the title as a second-level heading and the subtitle beneath', () => {
    render(<PageHeading title="Connected apps" subtitle="Bring your tools in." />);
    const heading = screen.getByRole('heading', { level: 2, name: 'Connected apps' });
    expect(heading).toHaveClass('text-title');
    expect(screen.getByText('Bring your tools in.')).toHaveClass('text-ui');
  });
});
