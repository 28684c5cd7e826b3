// A minimal Node.js server, the plain `http` module and nothing else: the typical peer that the
// device service is compared with. It answers the two benchmarked requests with the same status,
// headers (in the same order) and body as the device service. Node adds "Connection: keep-alive"
// by itself.
// Usage: node node_server.js PORT
'use strict';
const http = require('http');

const port = Number(process.argv[2]);
if (!Number.isInteger(port) || port <= 0 || port > 65535) {
  process.stderr.write('usage: node node_server.js PORT\n');
  process.exit(2);
}

const CORS = [
  'Access-Control-Allow-Origin', '*',
  'Access-Control-Allow-Methods', 'GET, POST, OPTIONS',
  'Access-Control-Allow-Headers', 'Content-Type',
  'Access-Control-Allow-Private-Network', 'true',
];
const NOT_FOUND_BODY = Buffer.from('404 page not found\n');
// Flat [name, value, ...] lists keep the header order and the names' case as written.
const PREFLIGHT_HEADERS = [...CORS, 'Content-Length', '0'];
const NOT_FOUND_HEADERS = [
  'Content-Type', 'text/plain; charset=utf-8',
  'X-Content-Type-Options', 'nosniff',
  ...CORS,
  'Content-Length', String(NOT_FOUND_BODY.length),
];

const server = http.createServer((req, res) => {
  res.sendDate = false;  // ours sends no Date header
  if (req.method === 'OPTIONS') {
    res.writeHead(200, PREFLIGHT_HEADERS);
    res.end();
  } else {
    res.writeHead(404, NOT_FOUND_HEADERS);
    res.end(NOT_FOUND_BODY);
  }
});
// No idle time-out on kept-alive connections, like ours within the run; it also drops the
// "Keep-Alive: timeout=5" header, which ours does not send.
server.keepAliveTimeout = 0;
server.listen(port, '127.0.0.1');

for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => process.exit(0));
