#!/usr/bin/env bash
# noisy.sh: a planted script that ignores --help and starts a build, so that
# check_help.sh shows it can fail.
cmake --preset native
