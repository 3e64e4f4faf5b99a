// Reads a JSON array of [input, base-or-null, form-text] cases and writes, for each, what the WHATWG URL
// class of this Node makes of it, plus the form-urlencoded reading of the form text.
'use strict';
const fs = require('fs');
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = cases.map(([input, base, formInput]) => {
  const form = new URLSearchParams(formInput);
  const r = { form: [...form.entries()], formText: form.toString() };
  try {
    const u = base === null ? new URL(input) : new URL(input, base);
    Object.assign(r, {
      ok: true, href: u.href, hostname: u.hostname, port: u.port, pathname: u.pathname,
      username: u.username, password: u.password, search: u.search, hash: u.hash,
    });
  } catch (e) {
    r.ok = false;
  }
  return r;
});
fs.writeFileSync(process.argv[3], JSON.stringify(out));
