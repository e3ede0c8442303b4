// A mark drawn from the simple-icons set. The set's drawings are the bulk of
// the marks' weight, so they load with a chunk of their own (setMarks.ts),
// asked for the first time such a mark is drawn, or by `preloadSetMarks` once
// the first view is up; until then the mark's box is drawn empty at its size,
// its name already given by the element around it.
import { useEffect, useState } from 'react';

type SimpleIcon = { title: string; path: string };

let setMarksIn: Readonly<Record<string, SimpleIcon>> | null = null;
let setMarksLoading: Promise<void> | null = null;
const waitingForMarks = new Set<() => void>();

export function preloadSetMarks(): Promise<void> {
  if (!setMarksLoading) {
    setMarksLoading = import('./setMarks').then(
      (loaded) => {
        setMarksIn = loaded.setMarks;
        for (const wake of waitingForMarks) wake();
        waitingForMarks.clear();
      },
      () => {
        // A chunk that could not come is asked for again by the next mark.
        setMarksLoading = null;
      },
    );
  }
  return setMarksLoading;
}

export function SetMark({ name }: { name: string }) {
  const [marks, setShown] = useState(setMarksIn);
  useEffect(() => {
    if (marks) return;
    const wake = () => setShown(setMarksIn);
    waitingForMarks.add(wake);
    void preloadSetMarks();
    return () => {
      waitingForMarks.delete(wake);
    };
  }, [marks]);
  const path = marks?.[name]?.path;
  return path ? <path d={path} /> : null;
}
