// Loudness as the render tool reports it: K-weighting (a high shelf of
// +4 dB above about 1.7 kHz, then a high pass at about 38 Hz), the mean
// square of both channels over 400 ms blocks that start every 100 ms;
// momentary is the last block, integrated the gated mean of all blocks
// (blocks under -70 LUFS left out, then those 10 LU under the mean of the rest).
const SHELF_HZ = 1681.974450955533;
const SHELF_GAIN_DB = 3.999843853973347;
const SHELF_Q = 0.7071752369554196;
const HIGH_PASS_HZ = 38.13547087602444;
const HIGH_PASS_Q = 0.5003270373238773;
const BLOCK_STEPS = 4;          // a 400 ms block is four 100 ms steps
const ABSOLUTE_GATE_LUFS = -70;
const RELATIVE_GATE_LU = -10;

const loudnessOf = (meanSquare) => -0.691 + 10 * Math.log10(meanSquare);

function kWeightingStages(sampleRate) {
  const k1 = Math.tan((Math.PI * SHELF_HZ) / sampleRate);
  const vh = Math.pow(10, SHELF_GAIN_DB / 20);
  const vb = Math.pow(vh, 0.4996667741545416);
  const a0 = 1 + k1 / SHELF_Q + k1 * k1;
  const shelf = {
    b: [(vh + (vb * k1) / SHELF_Q + k1 * k1) / a0, (2 * (k1 * k1 - vh)) / a0, (vh - (vb * k1) / SHELF_Q + k1 * k1) / a0],
    a: [(2 * (k1 * k1 - 1)) / a0, (1 - k1 / SHELF_Q + k1 * k1) / a0],
  };
  const k2 = Math.tan((Math.PI * HIGH_PASS_HZ) / sampleRate);
  const h0 = 1 + k2 / HIGH_PASS_Q + k2 * k2;
  const highPass = { b: [1, -2, 1], a: [(2 * (k2 * k2 - 1)) / h0, (1 - k2 / HIGH_PASS_Q + k2 * k2) / h0] };
  return [shelf, highPass];
}

export class LoudnessMeter {
  constructor(sampleRate) {
    this.stages = kWeightingStages(sampleRate);
    this.stepFrames = Math.round(sampleRate / 10);
    this.reset();
  }

  reset() {
    // Per channel and stage: the last two inputs and outputs.
    this.state = [0, 1].map(() => this.stages.map(() => [0, 0, 0, 0]));
    this.stepSum = 0;
    this.stepCount = 0;
    this.steps = [];
    this.blocks = [];
    this.momentary = -Infinity;
  }

  weigh(x, channel) {
    let v = x;
    for (let s = 0; s < this.stages.length; ++s) {
      const { b, a } = this.stages[s];
      const z = this.state[channel][s];
      const y = b[0] * v + b[1] * z[0] + b[2] * z[1] - a[0] * z[2] - a[1] * z[3];
      z[1] = z[0]; z[0] = v; z[3] = z[2]; z[2] = y;
      v = y;
    }
    return v;
  }

  // Frames of both channels, in full scale.
  add(left, right, count) {
    for (let i = 0; i < count; ++i) {
      const l = this.weigh(left[i], 0);
      const r = this.weigh(right[i], 1);
      this.stepSum += l * l + r * r;
      if (++this.stepCount === this.stepFrames) {
        this.steps.push(this.stepSum / this.stepFrames);
        if (this.steps.length > BLOCK_STEPS) this.steps.shift();
        if (this.steps.length === BLOCK_STEPS) {
          const meanSquare = this.steps.reduce((sum, v) => sum + v, 0) / BLOCK_STEPS;
          this.blocks.push(meanSquare);
          this.momentary = loudnessOf(meanSquare);
        }
        this.stepSum = 0;
        this.stepCount = 0;
      }
    }
  }

  integrated() {
    const gated = (floor) => this.blocks.filter((m) => loudnessOf(m) > floor);
    const mean = (list) => list.reduce((sum, v) => sum + v, 0) / list.length;
    const loud = gated(ABSOLUTE_GATE_LUFS);
    if (loud.length === 0) return -Infinity;
    const kept = gated(Math.max(ABSOLUTE_GATE_LUFS, loudnessOf(mean(loud)) + RELATIVE_GATE_LU));
    return kept.length ? loudnessOf(mean(kept)) : -Infinity;
  }
}
