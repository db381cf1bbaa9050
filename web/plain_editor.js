// The studio's editor where the build could not bundle CodeMirror: a plain
// text area with the same interface; the errors show in the list below it.
export function plainEditor(parent, { text, onChange }) {
  const area = document.createElement('textarea');
  area.spellcheck = false;
  area.value = text;
  area.setAttribute('aria-label', 'The song source');
  area.addEventListener('input', onChange);
  parent.append(area);
  return {
    kind: 'textarea',
    element: area,
    text: () => area.value,
    setText(newText) {
      area.value = newText;
      onChange();
    },
    insertAtCursor(insert) {
      area.setRangeText(insert, area.selectionStart, area.selectionEnd, 'end');
      onChange();
    },
    showDiagnostics() {},
    focus: () => area.focus(),
  };
}
