// Checks GLB files with the glTF validator: node gltf_validate.js <validator folder> <file>...
// Prints each file's errors and warnings (and, for a file that has any, its other notes too) and
// exits with 1 when any file has an error or a warning, 2 when the validator could not run.
'use strict';
const fs = require('fs');
const path = require('path');

async function main() {
  const [validatorDir, ...files] = process.argv.slice(2);
  const validator = require(path.resolve(validatorDir));
  let failed = false;
  for (const file of files) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)),
                                                 { uri: path.basename(file), maxIssues: 0 });
    const issues = report.issues;
    const bad = issues.numErrors + issues.numWarnings > 0;
    failed = failed || bad;
    console.log(`${path.basename(file)}: ${issues.numErrors} errors, ${issues.numWarnings} warnings`);
    if (bad) {
      for (const message of issues.messages) {
        console.log(`  [${message.severity}] ${message.code} ${message.pointer || ''}: ${message.message}`);
      }
    }
  }
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.log(`the validator could not run: ${error}`);
  process.exit(2);
});
