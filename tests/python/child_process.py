"""Runs a test script in a fresh interpreter that imports this build's
module, for cases that set resource limits or may end the process."""

import os
import subprocess
import sys
import textwrap


def run_child(prelude, code, cwd, timeout):
    """Runs `prelude` then `code` (both dedented) with this interpreter and
    this process's import path; returns the completed process."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(prelude) + textwrap.dedent(code)],
        cwd=cwd,
        env=env,
        capture_output=True,
        text=True,
        timeout=timeout,
    )
