// Reads a JSON array of [input, base-or-null, form-text, setters-or-null] cases and writes, for each, what the WHATWG URL
// class of this Node makes of it (and of it after the port, username, password and pathname
// setters, when given), plus the form-urlencoded reading of the form text.
'use strict';
const fs = require('fs');
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = cases.map(([input, base, formInput, setters]) => {
  const form = new URLSearchParams(formInput);
  const r = { form: [...form.entries()], formText: form.toString() };
  try {
    const u = base === null ? new URL(input) : new URL(input, base);
    Object.assign(r, {
      ok: true, href: u.href, hostname: u.hostname, port: u.port, pathname: u.pathname,
      username: u.username, password: u.password, search: u.search, hash: u.hash,
    });
    if (setters) {
      u.port = setters.port;
      u.username = setters.username;
      u.password = setters.password;
      u.pathname = setters.pathname;
      r.setHref = u.href;
    }
  } catch (e) {
    r.ok = false;
  }
  return r;
});
fs.writeFileSync(process.argv[3], JSON.stringify(out));
