// The arrangement view: a lane per instrument with its notes as a piano
// roll over the bars, the sections named along the top, bar lines, and a
// playhead drawn over it. A click asks to play from the bar under it.
const HEADER_PIXELS = 16;
const LANE_COLOURS = ['#f0b060', '#60c0f0', '#a0e070', '#f070a0', '#c090ff', '#70e0c0', '#f0e070', '#ff8060'];

// The first row of a bar (from 0), with the lengths of the source's bars;
// past its sections bars keep the last one's length.
export function barStartRow(layout, bar) {
  const runs = layout.bars;
  let first = 0;
  for (let i = 0; i < runs.length; ++i) {
    const [start, rows] = runs[i];
    if (i + 1 < runs.length) {
      const count = Math.floor((runs[i + 1][0] - start) / rows);
      if (bar >= first + count) {
        first += count;
        continue;
      }
    }
    return start + (bar - first) * rows;
  }
  return (bar - first) * 16;
}

// The bar a row falls in.
export function barOfRow(layout, row) {
  let bar = 0;
  while (barStartRow(layout, bar + 1) <= row) ++bar;
  return bar;
}

export class Arrangement {
  constructor(canvas, onPick) {
    this.canvas = canvas;
    this.background = document.createElement('canvas');
    this.layout = null;
    this.rows = 1;
    canvas.addEventListener('click', (event) => {
      if (!this.layout) return;
      const box = canvas.getBoundingClientRect();
      onPick(Math.max(0, ((event.clientX - box.left) / box.width) * this.rows));
    });
  }

  xOf(row) { return (row / this.rows) * this.canvas.width; }

  show(layout) {
    this.layout = layout;
    // Drawn at the size it is shown, so that the names stay sharp.
    if (this.canvas.clientWidth > 0) this.canvas.width = this.canvas.clientWidth;
    const { width, height } = this.canvas;
    const lastNoteRow = layout.notes.reduce((end, notes) => {
      for (let i = 0; i < notes.length; i += 4) end = Math.max(end, notes[i] + notes[i + 1]);
      return end;
    }, 0);
    this.rows = Math.max(1, layout.totalRows, lastNoteRow);
    this.background.width = width;
    this.background.height = height;
    const g = this.background.getContext('2d');
    g.fillStyle = '#1c1a28';
    g.fillRect(0, 0, width, height);
    const count = Math.max(1, layout.instruments.length);
    const laneHeight = (height - HEADER_PIXELS) / count;
    this.laneHeight = laneHeight;
    // Bar lines, and each section's name at its start.
    g.strokeStyle = '#2e2b40';
    for (let bar = 0, row = 0; row < this.rows; ++bar) {
      row = barStartRow(this.layout, bar);
      g.beginPath();
      g.moveTo(Math.round(this.xOf(row)) + 0.5, HEADER_PIXELS);
      g.lineTo(Math.round(this.xOf(row)) + 0.5, height);
      g.stroke();
      if (row >= this.rows) break;
    }
    g.font = '11px sans-serif';
    g.textBaseline = 'top';
    for (const [name, firstBar] of layout.sections) {
      const x = this.xOf(barStartRow(this.layout, firstBar));
      g.fillStyle = '#a8a2bc';
      g.fillText(name, x + 2, 2);
      g.fillRect(Math.round(x), 0, 1, HEADER_PIXELS);
    }
    // Each lane: its notes between the lowest and highest it plays.
    layout.notes.forEach((notes, k) => {
      const top = HEADER_PIXELS + k * laneHeight;
      g.fillStyle = k % 2 ? '#201e2e' : '#242236';
      g.fillRect(0, top, width, laneHeight);
      let low = 127;
      let high = 0;
      for (let i = 0; i < notes.length; i += 4) {
        low = Math.min(low, notes[i + 2]);
        high = Math.max(high, notes[i + 2]);
      }
      const span = Math.max(1, high - low + 1);
      g.fillStyle = LANE_COLOURS[k % LANE_COLOURS.length];
      for (let i = 0; i < notes.length; i += 4) {
        const y = top + laneHeight - ((notes[i + 2] - low + 1) / span) * (laneHeight - 2) - 1;
        g.fillRect(this.xOf(notes[i]), y, Math.max(1, this.xOf(notes[i + 1])), Math.max(1, (laneHeight - 2) / span));
      }
      g.fillStyle = '#e8e4f0';
      g.fillText(layout.instruments[k], 2, top + 1);
    });
    this.drawPlayhead(null);
  }

  drawPlayhead(row) {
    const g = this.canvas.getContext('2d');
    g.drawImage(this.background, 0, 0);
    if (row === null || !this.layout) return;
    g.fillStyle = '#ffffff';
    g.fillRect(Math.round(this.xOf(row)), 0, 2, this.canvas.height);
  }
}
