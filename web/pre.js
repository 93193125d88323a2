// Runs inside the reader's script before anything else: RU#42.EXE comes from
// the server beside the page (fetched while the WebAssembly compiles) into the
// page's memory, and its folder becomes the reader's current folder, where the
// reader opens it and writes its tunes and saved items.
Module["preRun"] = [].concat(Module["preRun"] || []);
var wzIssueFile = fetch("RU%2342.EXE").then(function(response) {
  if (!response.ok) throw new Error("RU#42.EXE: HTTP " + response.status);
  return response.arrayBuffer();
});
Module["preRun"].push(function() {
  addRunDependency("RU#42.EXE");
  wzIssueFile.then(function(bytes) {
    FS.mkdir("/issue");
    FS.writeFile("/issue/RU#42.EXE", new Uint8Array(bytes));
    FS.chdir("/issue");
    removeRunDependency("RU#42.EXE");
  }, function(error) {
    if (Module["onReaderError"]) Module["onReaderError"]("The issue file could not be loaded (" + error.message + ").");
    else err(error);
  });
});
