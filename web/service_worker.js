// The page's service worker: the folder's files are kept in the page's cache
// so that, after one visit, the page starts without its server and can be
// installed. Every request asks the server first (an updated folder is seen
// at once) and the cache answers when the server does not. RU#42.EXE is not
// fetched again at the install: the page stores the copy it has just loaded.
"use strict";
const kCache = "wz42-site";
// (The icons are kept as the browser fetches them: most visits never do.)
const kFiles = ["index.html", "ru42.js", "web_audio.js", "web_audio_worklet.js", "manifest.webmanifest",
                "icon-32.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok && response.type === "basic") {
      const copy = response.clone();
      event.waitUntil(caches.open(kCache).then((cache) => cache.put(request, copy)));
    }
    return response;
  }, () => caches.match(request, {ignoreSearch: true})
               .then((cached) => cached || (request.mode === "navigate" ? caches.match("index.html") : undefined))
               .then((cached) => cached || Response.error())));
});
