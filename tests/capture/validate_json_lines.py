#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks every line of a JSON Lines file against a JSON Schema.

    validate_json_lines.py SCHEMA FILE

Prints each line that is not valid JSON or breaks the schema, with its number
and the reasons, and exits 1 when there was any (2 for a wrong command line,
or a schema that is itself wrong). An empty file is wrong too: it shows
nothing was written.
"""
import json
import sys

import jsonschema


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as error:
        print(f"{argv[1]}: not a valid schema: {error.message}", file=sys.stderr)
        return 2
    validator = jsonschema.Draft202012Validator(schema)
    bad = 0
    lines = 0
    with open(argv[2], encoding="utf-8") as lines_file:
        for number, line in enumerate(lines_file, start=1):
            lines += 1
            try:
                instance = json.loads(line)
            except json.JSONDecodeError as error:
                print(f"line {number}: not JSON: {error}")
                bad += 1
                continue
            errors = sorted(validator.iter_errors(instance), key=lambda e: list(e.path))
            for error in errors:
                # A oneOf says little; its branches say what is wrong.
                reasons = error.context or [error]
                for reason in reasons:
                    where = "/".join(str(p) for p in reason.absolute_path) or "(the object)"
                    print(f"line {number}: {where}: {reason.message}")
            bad += 1 if errors else 0
    if lines == 0:
        print(f"{argv[2]}: no lines")
        return 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
