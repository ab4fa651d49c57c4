# -*- coding: utf-8 -*-
# Runs qzr-camctl for the qzr.cameras modules and reads its JSON lines.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json


def camctl_argument_spec():
    """The options of the camctl documentation fragment."""
    return dict(
        discovery=dict(type='str'),
        onvif_discovery=dict(type='str'),
        executable=dict(type='path'),
    )


def run_camctl(module, arguments):
    """Runs qzr-camctl with arguments (never a secret: those go in files).

    Returns the exit status, the JSON objects it printed one a line, and its
    standard error.
    """
    params = module.params
    program = params['executable'] or module.get_bin_path('qzr-camctl', required=True)
    environment = {}
    if params['discovery']:
        environment['QZR_DISCOVERY'] = params['discovery']
    if params['onvif_discovery']:
        environment['QZR_ONVIF_DISCOVERY'] = params['onvif_discovery']
    rc, out, err = module.run_command([program] + arguments, environ_update=environment)
    results = [json.loads(line) for line in out.splitlines() if line.startswith('{')]
    return rc, results, err


def camctl_error(err):
    """What qzr-camctl said when it stopped: its own lines on standard error."""
    lines = [line[len('qzr-camctl: '):] for line in err.splitlines() if line.startswith('qzr-camctl: ')]
    return '\n'.join(lines) or err.strip() or 'qzr-camctl failed without a message'
