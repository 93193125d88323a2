// Runs inside the reader's script before anything else. RU#42.EXE is fetched
// once: it begins with this reader's WebAssembly, which is compiled from
// those bytes (ru42.wasm itself is never fetched), and the whole file goes
// into the page's memory, whose folder becomes the reader's current folder,
// where the reader opens it and writes its tunes and saved items. The page
// hears of the bytes received (Module.onReaderProgress) and of a file that
// is missing or damaged (Module.onReaderError, once; the reader then never
// starts).
var wzIssueBytes = null;

function wzIssueError(text) {
  if (Module["onReaderError"]) Module["onReaderError"](text);
  else err(text);
}

// Where the WebAssembly module at the start of the file ends: its sections
// (an id byte and a LEB128 length each) in their order, then what is not a
// section of it. 0 when the file does not begin with a module.
function wzWasmLength(bytes) {
  var magic = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00];
  if (bytes.length < 8) return 0;
  for (var i = 0; i < 8; ++i) if (bytes[i] !== magic[i]) return 0;
  // Known sections in the order a module has them (custom ones, id 0, anywhere).
  var order = [1, 2, 3, 4, 5, 13, 6, 7, 8, 9, 12, 10, 11];
  var place = -1, at = 8;
  var decoder = new TextDecoder("utf-8", {fatal: true});
  var leb = function(p) {
    var value = 0, scale = 1;
    for (var n = 0; n < 5 && p < bytes.length; ++n, ++p) {
      value += (bytes[p] & 0x7f) * scale;
      scale *= 128;
      if (bytes[p] < 0x80) return [value, p + 1];
    }
    return null;
  };
  while (at < bytes.length) {
    var id = bytes[at];
    var size = leb(at + 1);
    if (!size || size[1] + size[0] > bytes.length) break;
    var end = size[1] + size[0];
    if (id === 0) {
      var name = leb(size[1]);
      if (!name || name[1] + name[0] > end) break;
      try {
        decoder.decode(bytes.subarray(name[1], name[1] + name[0]));
      } catch (e) {
        break;
      }
    } else {
      var next = order.indexOf(id);
      if (next <= place) break;
      place = next;
    }
    at = end;
  }
  return place >= 0 ? at : 0;
}

var wzIssueFile = fetch("RU%2342.EXE").then(function(response) {
  if (!response.ok) {
    throw new Error(response.status === 404 ? "RU#42.EXE is not on the server beside this page."
                                            : "RU#42.EXE could not be loaded (HTTP " + response.status + ").");
  }
  var total = Number(response.headers.get("Content-Length")) || 0;
  var progress = function(received) {
    if (Module["onReaderProgress"]) Module["onReaderProgress"](received, total);
  };
  if (!response.body || !response.body.getReader) {
    return response.arrayBuffer().then(function(buffer) {
      progress(buffer.byteLength);
      return new Uint8Array(buffer);
    });
  }
  var reader = response.body.getReader(), parts = [], received = 0;
  var pump = function() {
    return reader.read().then(function(step) {
      if (step.done) {
        var bytes = new Uint8Array(received), at = 0;
        parts.forEach(function(part) { bytes.set(part, at); at += part.length; });
        return bytes;
      }
      parts.push(step.value);
      received += step.value.length;
      progress(received);
      return pump();
    });
  };
  progress(0);
  return pump();
}, function() {
  throw new Error("RU#42.EXE could not be loaded: the server does not answer.");
});

Module["instantiateWasm"] = function(imports, receiveInstance) {
  wzIssueFile.then(function(bytes) {
    var length = wzWasmLength(bytes);
    if (!length) throw new Error("RU#42.EXE is damaged: it does not begin with this reader.");
    wzIssueBytes = bytes;
    return WebAssembly.instantiate(bytes.subarray(0, length), imports).catch(function(error) {
      throw new Error("RU#42.EXE is damaged: its reader does not start (" + error.message + ").");
    });
  }).then(function(result) {
    if (Module["onReaderIssueLoaded"]) Module["onReaderIssueLoaded"](wzIssueBytes);
    receiveInstance(result.instance, result.module);
  }, function(error) {
    wzIssueError(error.message);
  });
  return {};
};

Module["preRun"] = [].concat(Module["preRun"] || []);
Module["preRun"].push(function() {
  FS.mkdir("/issue");
  FS.writeFile("/issue/RU#42.EXE", wzIssueBytes);
  FS.chdir("/issue");
});
