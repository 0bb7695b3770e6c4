// Validates CycloneDX 1.5 JSON documents against the standard's JSON schema,
// with the validator of the CycloneDX project's own library; prints each
// document's errors and exits 1 when any document fails.
// Usage: node validate_sbom.mjs FILE...
import { readFileSync } from 'node:fs'
import * as CDX from '@cyclonedx/cyclonedx-library'

const validator = new CDX.Validation.JsonStrictValidator(CDX.Spec.Version.v1dot5)
let failed = 0
for (const file of process.argv.slice(2)) {
  const errors = await validator.validate(readFileSync(file, 'utf8'))
  if (errors === null) {
    console.log(`valid CycloneDX 1.5: ${file}`)
  } else {
    failed++
    console.log(`invalid CycloneDX 1.5: ${file}: ${JSON.stringify(errors)}`)
  }
}
process.exit(failed === 0 ? 0 : 1)
