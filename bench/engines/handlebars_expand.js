// Handlebars' side of the engine benchmark: expands TEMPLATE with the values of VALUES (JSON) to
// standard output, escaping off.
"use strict";
const fs = require("fs");
const Handlebars = require("handlebars");

const [templatePath, valuesPath] = process.argv.slice(2);
const template = Handlebars.compile(fs.readFileSync(templatePath, "latin1"), { noEscape: true });
const out = Buffer.from(template(JSON.parse(fs.readFileSync(valuesPath, "utf8"))), "latin1");
for (let at = 0; at < out.length; ) at += fs.writeSync(1, out, at, out.length - at);
