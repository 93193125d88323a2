// The reader's sound on the browser's audio thread. The page posts the music
// kit's frames (16-bit stereo at the kit's rate, numbered on the reader's
// virtual clock) and the clock's place against this context's time; every
// render quantum plays the frames of "now" less the delay, each output
// sample taking the kit frame it falls in (so the device's held samples and
// coarse steps stay as they are at any context rate).
"use strict";

const kRingFrames = 1 << 18;  // 5.9 s at 44,100 Hz
const kJumpSeconds = 0.03;    // the clock further off than this: jump
const kSlew = 0.05;           // otherwise it is followed by this share each time
const kStartShare = 0.5;      // of the delay: frames ahead before a tune begins

class WzPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.delay = (options.processorOptions && options.processorOptions.delay) || 0.04;
    this.ring = new Int16Array(kRingFrames * 2);
    this.rate = 0;
    this.start = 0;     // first frame of the tune being written
    this.upTo = 0;      // frames before this are in the ring
    this.active = false;
    this.offset = null; // virtual seconds heard at context time t: t + offset
    this.played = 0;
    this.missing = 0;   // output samples inside a tune that found no frame (dropouts)
    this.late = 0;      // the same before a tune's first frame was heard (a late start)
    this.sounding = false;
    this.missedAt = -1; // the reader's time of the latest frame missing
    this.quanta = 0;
    this.lastHeard = -1;
    this.port.onmessage = (e) => this.take(e.data);
  }

  take(m) {
    if (m.type === "frames") {
      if (m.rate !== this.rate) {
        this.rate = m.rate;
        this.start = this.upTo = m.index;
        this.sounding = false;
      }
      if (m.index !== this.upTo) {
        this.start = m.index;
        this.sounding = false;
      }
      const data = m.data, count = data.length >> 1;
      for (let i = 0; i < count; ++i) {
        const slot = ((m.index + i) % kRingFrames) * 2;
        this.ring[slot] = data[i * 2];
        this.ring[slot + 1] = data[i * 2 + 1];
      }
      this.upTo = m.index + count;
      this.active = true;
      if (m.offset !== undefined) this.follow(m.offset);
    } else if (m.type === "cut") {
      if (m.index < this.upTo) this.upTo = m.index;
      this.active = false;
      this.sounding = false;
    } else if (m.type === "clock") {
      this.follow(m.offset);
    }
  }

  follow(offset) {
    if (this.offset === null || Math.abs(offset - this.offset) > kJumpSeconds) this.offset = offset;
    else this.offset += kSlew * (offset - this.offset);
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    ++this.quanta;
    left.fill(0);
    if (right !== left) right.fill(0);
    if (this.rate && this.offset !== null) {
      const heard = currentTime + this.offset - this.delay;  // virtual seconds of the first sample
      const step = this.rate / sampleRate;
      const first = heard * this.rate;
      const oldest = this.upTo - kRingFrames;
      // A tune begins only with half the delay's frames come ahead of the
      // ear: its first frames may come when the page's thread is busiest
      // (the sound just opened, a new picture), and a tune begun on a few of
      // them would break off at once.
      const begin = this.sounding || this.upTo - first >= this.rate * this.delay * kStartShare;
      for (let j = 0; j < left.length; ++j) {
        const f = Math.floor(first + j * step);
        if (begin && f >= this.start && f < this.upTo && f >= oldest) {
          const slot = (f % kRingFrames) * 2;
          left[j] = this.ring[slot] / 32768;
          right[j] = this.ring[slot + 1] / 32768;
          ++this.played;
          this.sounding = true;
        } else if (this.active && (f >= this.upTo || !begin) && this.upTo > this.start && f >= this.start) {
          if (this.sounding) {
            ++this.missing;
            this.missedAt = f / this.rate;
          } else {
            ++this.late;
          }
        }
      }
      this.lastHeard = heard;
    }
    // Now and then the page hears how it goes (figures of the benchmarks).
    if (this.quanta % 128 === 0) {
      this.port.postMessage({type: "stats", contextTime: currentTime, heard: this.lastHeard,
                             played: this.played, missing: this.missing, missedAt: this.missedAt, late: this.late,
                             rate: this.rate});
    }
    return true;
  }
}

registerProcessor("wz-player", WzPlayer);
