// The studio's editor: CodeMirror with the song language's highlighting,
// completion of keywords, parameter names and their words (each with its
// reference line), and the compiler's errors and warnings as underlines.
// The web build bundles this file with its packages into editor.bundle.js;
// the page works through the small interface createEditor returns, which
// its plain text area offers too.
import { EditorState } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, drawSelection, highlightActiveLine, highlightActiveLineGutter,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { StreamLanguage, syntaxHighlighting, defaultHighlightStyle } from '@codemirror/language';
import { autocompletion, completionKeymap } from '@codemirror/autocomplete';
import { setDiagnostics, lintKeymap } from '@codemirror/lint';

const KEYWORDS = new Set(['title', 'tempo', 'bar', 'beat', 'instrument', 'from', 'init', 'sound', 'events',
  'pattern', 'play', 'step', 'vel', 'at', 'grid', 'section', 'rest', 'raw', 'midi', 'track', 'bars', 'route',
  'octave', 'pan', 'preset', 'left', 'right', 'centre']);

// The song language, line by line: comments, strings, keywords, parameter
// names (upper case), notes (C4, Eb3, F#4), numbers and the operators of
// placements and notes.
const songLanguage = StreamLanguage.define({
  name: 'song',
  token(stream) {
    if (stream.eatSpace()) return null;
    if (stream.match('#')) {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.match(/^"([^"\\]|\\.)*"?/)) return 'string';
    if (stream.match(/^[A-G][#b]?-?\d+(?![\w])/)) return 'atom';
    if (stream.match(/^[A-Z][A-Z0-9_]*(?![\w])/)) return 'propertyName';
    if (stream.match(/^-?\d+(\.\d+)?/)) return 'number';
    if (stream.match(/^(->|[=:@*^%+/.])/)) return 'operator';
    if (stream.match(/^[a-z_][\w-]*/i)) {
      return KEYWORDS.has(stream.current()) ? 'keyword' : 'variableName';
    }
    stream.next();
    return null;
  },
  languageData: { commentTokens: { line: '#' } },
});

// Completion: parameter names (the reference line as their detail and
// info), keywords, and after "NAME =" that parameter's words.
function songCompletions(reference) {
  const byName = new Map(reference.map((entry) => [entry.name, entry]));
  const paramOptions = reference.map((entry) => ({
    label: entry.name, type: 'property', detail: entry.group, info: entry.line,
  }));
  const keywordOptions = [...KEYWORDS].map((word) => ({ label: word, type: 'keyword' }));
  return (context) => {
    const word = context.matchBefore(/[\w#-]*/);
    if (!word || (word.from === word.to && !context.explicit)) return null;
    const line = context.state.doc.lineAt(context.pos);
    const before = line.text.slice(0, context.pos - line.from);
    const assignment = before.match(/^\s*([A-Z][A-Z0-9_]*)\s*=\s*[\w-]*$/);
    if (assignment && byName.has(assignment[1])) {
      const entry = byName.get(assignment[1]);
      return {
        from: word.from,
        options: entry.words.map((w) => ({ label: w, type: 'enum', detail: entry.name, info: entry.line })),
      };
    }
    return { from: word.from, options: /^[A-Z]/.test(word.text) ? paramOptions : [...keywordOptions, ...paramOptions] };
  };
}

// diagnostics: [{ line, column (0: the whole line), message, severity }],
// lines and columns counted from 1 as the compiler writes them.
function toCodeMirror(doc, diagnostics) {
  const out = [];
  for (const d of diagnostics) {
    if (d.line < 1 || d.line > doc.lines) continue;
    const line = doc.line(d.line);
    let from = line.from;
    let to = line.to;
    if (d.column > 0) {
      from = Math.min(line.from + d.column - 1, line.to);
      // The word that starts there, or one character.
      const rest = line.text.slice(from - line.from).match(/^[^\s]+/);
      to = Math.min(line.to, from + (rest ? rest[0].length : 1));
    }
    out.push({ from, to: Math.max(to, from), severity: d.severity, message: d.message });
  }
  return out;
}

export function createEditor(parent, { text, onChange, reference }) {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        lineNumbers(), highlightActiveLineGutter(), history(), drawSelection(), highlightActiveLine(),
        songLanguage, syntaxHighlighting(defaultHighlightStyle),
        autocompletion({ override: [songCompletions(reference)] }),
        keymap.of([indentWithTab, ...defaultKeymap, ...historyKeymap, ...completionKeymap, ...lintKeymap]),
        EditorView.updateListener.of((update) => { if (update.docChanged) onChange(); }),
      ],
    }),
  });
  return {
    kind: 'codemirror',
    element: view.dom,
    text: () => view.state.doc.toString(),
    setText(newText) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: newText } });
    },
    insertAtCursor(insert) {
      const at = view.state.selection.main.head;
      view.dispatch({ changes: { from: at, insert }, selection: { anchor: at + insert.length } });
    },
    showDiagnostics(diagnostics) {
      view.dispatch(setDiagnostics(view.state, toCodeMirror(view.state.doc, diagnostics)));
    },
    focus: () => view.focus(),
  };
}
