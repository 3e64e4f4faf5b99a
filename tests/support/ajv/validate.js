// Validates argument objects against input schemas with Ajv's draft 2020-12 class, format
// checks off. Reads one JSON file {"schemas": [...], "cases": [[schemaIndex, object], ...]}
// and prints one line with a character per case: 1 valid, 0 invalid. A schema that does not
// compile ends the run with exit code 2 and its index and error on standard error.
'use strict';

const fs = require('fs');
const Ajv2020 = require('ajv/dist/2020').default;

const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const ajv = new Ajv2020({ validateFormats: false, allowUnionTypes: true });

const validators = [];
input.schemas.forEach((schema, index) => {
  try {
    validators.push(ajv.compile(schema));
  } catch (error) {
    process.stderr.write(`schema ${index} does not compile: ${error.message}\n`);
    process.exit(2);
  }
});

const verdicts = input.cases.map(([index, object]) => (validators[index](object) ? '1' : '0'));
process.stdout.write(verdicts.join('') + '\n');
