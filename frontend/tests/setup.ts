import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';
import { vi } from 'vitest';

// The suite runs many files at once; on a busy machine a view can take more
// than the libraries' default second to settle. These limits only guard
// against a hang, they measure nothing; a test's own limit still wins.
configure({ asyncUtilTimeout: 5000 });
const waitFor = vi.waitFor.bind(vi);
vi.waitFor = ((callback, options) =>
  waitFor(
    callback,
    typeof options === 'number' ? options : { timeout: 5000, ...options },
  )) as typeof vi.waitFor;

// jsdom lays nothing out and has no element scrolling; views that keep a
// list at its end call it as a browser has it.
if (typeof Element !== 'undefined' && !Element.prototype.scrollTo)
  Element.prototype.scrollTo = function scrollTo() {};
