// The page's sound: one Web Audio context, made when the reader first opens
// its audio (after a key or a tap, music on) and never closed or replaced,
// and in it the worklet that plays the music kit's frames
// (web_audio_worklet.js). The reader's host (web_audio.cpp) calls open,
// frames, cut and anchor; until the worklet has loaded, what it posts waits
// here. window.wzAudio.stats holds the worklet's latest figures.
"use strict";
(function() {
  var context = null, node = null, waiting = [], delay = 0.04;
  var anchorRealMs = 0, anchorVirtual = 0, haveAnchor = false;

  function post(message, transfer) {
    if (node) node.port.postMessage(message, transfer || []);
    else waiting.push([message, transfer || []]);
  }

  // Virtual seconds that should be heard at this context's time t: t + offset.
  // The output timestamp pairs the context time now leaving the speakers with
  // the page's clock; the reader's clock is anchored on the same page clock.
  function clockOffset() {
    var stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    var contextTime, pageMs;
    if (stamp && stamp.performanceTime > 0) {
      contextTime = stamp.contextTime;
      pageMs = stamp.performanceTime;
    } else {
      contextTime = context.currentTime;
      pageMs = performance.now() + 1000 * ((context.baseLatency || 0) + (context.outputLatency || 0));
    }
    return anchorVirtual + (pageMs - anchorRealMs) / 1000 - contextTime;
  }

  function tellClock() {
    if (context && haveAnchor) post({type: "clock", offset: clockOffset()});
  }

  window.wzAudio = {
    stats: null,
    context: function() { return context; },
    // False where the page has no Web Audio worklets: the reader runs silent.
    open: function(delaySeconds) {
      if (context) return true;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context || !window.AudioWorkletNode) return false;
      delay = delaySeconds;
      try {
        context = new Context({latencyHint: "interactive"});
      } catch (e) {
        return false;
      }
      if (!context.audioWorklet) return false;
      var resume = function() { if (context.state !== "running") context.resume().catch(function() {}); };
      ["keydown", "mousedown", "touchend", "pointerup"].forEach(function(kind) {
        window.addEventListener(kind, resume, true);
      });
      resume();
      context.audioWorklet.addModule("web_audio_worklet.js").then(function() {
        var player = new AudioWorkletNode(context, "wz-player", {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
          processorOptions: {delay: delay}
        });
        player.port.onmessage = function(e) { window.wzAudio.stats = e.data; };
        player.connect(context.destination);
        node = player;
        waiting.forEach(function(m) { player.port.postMessage(m[0], m[1]); });
        waiting = [];
        tellClock();
      }, function(error) {
        console.warn("The sound could not start: " + error.message);
        if (window.wzAudio.onfailed) window.wzAudio.onfailed();
      });
      return true;
    },
    // (The clock's place rides along: one message wakes the audio thread.)
    frames: function(index, data, rate) {
      var message = {type: "frames", index: index, data: data, rate: rate};
      if (context && haveAnchor) message.offset = clockOffset();
      post(message, [data.buffer]);
    },
    cut: function(index) { post({type: "cut", index: index}); },
    anchor: function(realMs, virtualSeconds) {
      anchorRealMs = realMs;
      anchorVirtual = virtualSeconds;
      haveAnchor = true;
      tellClock();
    },
    // The reader's virtual seconds at the page clock's ms (the picture's time).
    virtualAt: function(pageMs) { return anchorVirtual + (pageMs - anchorRealMs) / 1000; }
  };
})();
