#!/usr/bin/env bash
# Succeeds when this machine's kernel runs 32-bit programs, that is when 32-bit Wine works.
/usr/lib/wine/wine --version >/dev/null 2>&1
