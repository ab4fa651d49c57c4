#!/usr/bin/python
# -*- coding: utf-8 -*-
# The desired state of one camera or of a list, through qzr-camctl apply on
# the site's computer: a check first (apply --check) tells what would change,
# then apply writes it unless in check mode.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: camera
short_description: Set up QZR and ONVIF cameras of a site as planned
description:
  - Brings one camera (I(mac) and its settings) or a list (I(cameras)) to the
    settings given (fixed address, subnet mask and gateway, administrator ID
    and password, and for the wireless model the wireless settings). A setting
    that is not given stays as the camera has it.
  - Runs C(qzr-camctl apply --check --json) on the site's computer, which
    searches, runs the setup wizard's checks, logs in and compares; when
    something would change it runs C(qzr-camctl apply --json), which writes,
    restarts the cameras and confirms by a new search that each answers at
    its address.
  - Reports C(changed) only when something was written. A camera whose
    account already is the planned one (I(admin_id), I(admin_password)) is
    logged in to with it, so a second run reports nothing changed.
  - Before anything is written the whole list is refused when a camera does
    not answer the search, a value fails the wizard's checks, a new address
    is used by another camera (unless I(force)), or a camera refuses the
    login; the task fails with the camera's own message.
  - Passwords and keys reach C(qzr-camctl) in files of mode 600 in the
    module's private temporary folder, removed when the module ends; never
    on a command line.
version_added: 0.1.0
author: QZR-5500 Setup Wizard developers
extends_documentation_fragment:
  - qzr.cameras.camctl
attributes:
  check_mode:
    support: full
    description: Runs C(qzr-camctl apply --check) alone and reports what would change.
  diff_mode:
    support: full
    description: Shows, per camera, the settings that change (a password or key only that it does).
options:
  cameras:
    description:
      - The cameras of the site and their settings, one entry a camera.
      - Each entry takes the same options as one camera (I(mac), I(ip), ...).
      - Give either I(cameras) or I(mac).
    type: list
    elements: dict
    suboptions:
      mac:
        description: The camera, as C(02:51:5A:00:00:07) (C(-) or spaces between the pairs work too).
        type: str
        required: true
      ip:
        description: Its new fixed IP address.
        type: str
      mask:
        description: Its subnet mask.
        type: str
      gateway:
        description: Its default gateway.
        type: str
      admin_id:
        description: Its administrator ID.
        type: str
      admin_password:
        description: Its administrator password (1 to 8 characters).
        type: str
      wlan_mode:
        description: Its wireless connection mode (wireless model).
        type: str
        choices: [infrastructure, adhoc, 80211adhoc]
      essid:
        description: The wireless network's name (ESS-ID).
        type: str
      any_network:
        description: Join any wireless network (instead of I(essid)).
        type: bool
      channel:
        description: The wireless channel, 1 to 14.
        type: int
      wep_key:
        description: A new WEP key; give I(wep_format) with it.
        type: str
      wep_format:
        description: The WEP key's format.
        type: str
        choices: [ascii, hex]
      login_id:
        description: The administrator ID to log in to this camera with, if not the list's I(login_id).
        type: str
      login_password:
        description: The password to log in to this camera with, if not the list's I(login_password).
        type: str
  mac:
    description:
      - One camera, as C(02:51:5A:00:00:07); give either I(mac) or I(cameras).
      - I(ip), I(mask), I(gateway), I(admin_id), I(admin_password),
        I(wlan_mode), I(essid), I(any_network), I(channel), I(wep_key) and
        I(wep_format) are its settings, as in I(cameras).
    type: str
  ip:
    description: The camera's new fixed IP address (with I(mac)).
    type: str
  mask:
    description: Its subnet mask (with I(mac)).
    type: str
  gateway:
    description: Its default gateway (with I(mac)).
    type: str
  admin_id:
    description: Its administrator ID (with I(mac)).
    type: str
  admin_password:
    description: Its administrator password, 1 to 8 characters (with I(mac)).
    type: str
  wlan_mode:
    description: Its wireless connection mode (with I(mac), wireless model).
    type: str
    choices: [infrastructure, adhoc, 80211adhoc]
  essid:
    description: The wireless network's name (with I(mac)).
    type: str
  any_network:
    description: Join any wireless network (with I(mac)).
    type: bool
  channel:
    description: The wireless channel, 1 to 14 (with I(mac)).
    type: int
  wep_key:
    description: A new WEP key; give I(wep_format) with it (with I(mac)).
    type: str
  wep_format:
    description: The WEP key's format (with I(mac)).
    type: str
    choices: [ascii, hex]
  login_id:
    description:
      - The administrator ID to log in with, for every camera that does not
        name its own.
    type: str
  login_password:
    description:
      - The password to log in with, for every camera that does not name its
        own. Keep it in Ansible Vault.
    type: str
  force:
    description: Take an address that another camera answers at all the same.
    type: bool
    default: false
  allow_cleartext:
    description:
      - Write a password or key to a camera that offers no encrypted
        connection (an ONVIF camera without HTTPS), where it crosses the
        network in clear (a new one, or the login's password as the first
        administrator's of a camera that says it has no user yet). Without it
        such a change is refused.
    type: bool
    default: false
  parallel:
    description: How many cameras are configured at once.
    type: int
    default: 8
notes:
  - The site's computer must reach the cameras; the controller need not.
  - A new password of a camera is not compared in clear; the login tells
    whether the camera already has it.
seealso:
  - module: qzr.cameras.camera_info
'''

EXAMPLES = r'''
- name: Give one camera its fixed address
  qzr.cameras.camera:
    mac: 02:51:5A:00:00:07
    ip: 192.168.0.17
    mask: 255.255.255.0
    gateway: 192.168.0.1
    login_id: admin
    login_password: "{{ vault_camera_password }}"

- name: The cameras of this site, a new account on each
  qzr.cameras.camera:
    login_id: admin
    login_password: "{{ vault_factory_password }}"
    cameras:
      - mac: 02:51:5A:00:00:00
        ip: 192.168.0.10
        mask: 255.255.255.0
        gateway: 192.168.0.1
        admin_id: keeper
        admin_password: "{{ vault_camera_password }}"
      - mac: 02:51:5A:00:00:01
        ip: 192.168.0.11
        mask: 255.255.255.0
        gateway: 192.168.0.1
        essid: Office
        channel: 11
        admin_id: keeper
        admin_password: "{{ vault_camera_password }}"
  register: cameras

# ansible-playbook site.yml --check --diff shows what would change and
# changes nothing.
'''

RETURN = r'''
cameras:
  description: One result per camera, in the order given.
  returned: always, unless the list was refused before any camera was read
  type: list
  elements: dict
  contains:
    mac:
      description: The camera.
      type: str
      sample: 02 51 5A 00 00 07
    result:
      description:
        - C(applied) (written, restarted and answering at its address),
          C(unchanged) (already as given), C(would change) (check mode),
          C(refused) (a check or the camera refused, or the camera offers
          less than when first seen, HTTPS, its certificate or its Digest;
          nothing written),
          C(failed) (the camera did not answer; nothing written) or
          C(unconfirmed) (restarted, but not seen at its address in time).
      type: str
      sample: applied
    message:
      description: Why, unless applied, unchanged or would change; the camera's own text where it refused.
      type: str
      sample: Old Password Error . Please Re-Enter The Correct Password
    address:
      description: Where a restarted camera is to answer.
      type: str
      returned: when written
      sample: 192.168.0.17
    changes:
      description: The settings that change (or would), one a field.
      type: list
      elements: dict
      returned: when something was written, or would be
      contains:
        field:
          description: C(ip), C(mask), C(gateway), C(admin_id), C(admin_password), C(wlan_mode), C(essid), C(channel) or C(wep_key).
          type: str
        current:
          description: The camera's value; not for a secret.
          type: str
        new:
          description: The new value; not for a secret.
          type: str
        secret:
          description: True for a password or key, whose values are never told.
          type: bool
      sample:
        - {field: ip, current: 192.168.0.20, new: 192.168.0.17}
        - {field: admin_password, secret: true}
'''

import json
import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qzr.cameras.plugins.module_utils.camctl import (
    camctl_argument_spec,
    camctl_error,
    run_camctl,
)

# A camera's settings: the module's option, the plan's column.
SETTINGS = (
    ('ip', 'ip'),
    ('mask', 'mask'),
    ('gateway', 'gateway'),
    ('admin_id', 'new_id'),
    ('wlan_mode', 'wlan_mode'),
    ('essid', 'essid'),
    ('channel', 'channel'),
    ('wep_format', 'wep_format'),
)
# Secrets, written to files: the option, the plan's column.
SECRETS = (
    ('login_password', 'password_file'),
    ('admin_password', 'new_password_file'),
    ('wep_key', 'wep_key_file'),
)
WRITTEN = ('applied', 'unconfirmed')
SUCCEEDED = ('applied', 'unchanged', 'would change')


def camera_options():
    return dict(
        ip=dict(type='str'),
        mask=dict(type='str'),
        gateway=dict(type='str'),
        admin_id=dict(type='str'),
        admin_password=dict(type='str', no_log=True),
        wlan_mode=dict(type='str', choices=['infrastructure', 'adhoc', '80211adhoc']),
        essid=dict(type='str'),
        any_network=dict(type='bool'),
        channel=dict(type='int'),
        wep_key=dict(type='str', no_log=True),
        wep_format=dict(type='str', choices=['ascii', 'hex']),
    )


def argument_spec():
    entry = dict(camera_options(), mac=dict(type='str', required=True),
                 login_id=dict(type='str'), login_password=dict(type='str', no_log=True))
    spec = dict(camctl_argument_spec(), **camera_options())
    spec.update(
        mac=dict(type='str'),
        cameras=dict(type='list', elements='dict', options=entry,
                     required_together=[('wep_key', 'wep_format')],
                     mutually_exclusive=[('essid', 'any_network')]),
        login_id=dict(type='str'),
        login_password=dict(type='str', no_log=True),
        force=dict(type='bool', default=False),
        allow_cleartext=dict(type='bool', default=False),
        parallel=dict(type='int', default=8),
    )
    return spec


def write_secret(module, name, value):
    """A file of mode 600 in the module's private folder holding value."""
    if '\n' in value or '\r' in value:
        module.fail_json(msg='%s: a password or key is one line' % name)
    path = os.path.join(module.tmpdir, name)
    module.add_cleanup_file(path)
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(descriptor, 'w') as secret:
        secret.write(value + '\n')
    return name


def plan_row(module, camera, number):
    """One camera as a row of qzr-camctl's JSON plan."""
    params = module.params
    row = dict(mac=camera['mac'])
    for option, column in SETTINGS:
        if camera.get(option) is not None:
            row[column] = camera[option]
    if camera.get('any_network'):
        row['any_network'] = True
    credentials = dict(login_id=camera.get('login_id') or params['login_id'],
                       login_password=camera.get('login_password') or params['login_password'])
    if credentials['login_id'] is None or credentials['login_password'] is None:
        module.fail_json(msg='%s: no login; give login_id and login_password' % camera['mac'])
    row['id'] = credentials['login_id']
    for option, column in SECRETS:
        value = credentials.get(option, camera.get(option))
        if value is not None:
            row[column] = write_secret(module, 'camera-%d-%s' % (number, option), value)
    return row


def write_plan(module):
    """The plan file in the module's private folder; its secrets beside it."""
    params = module.params
    if params['cameras'] is not None:
        cameras = params['cameras']
    else:
        cameras = [dict((option, params[option]) for option in list(camera_options()) + ['mac'])]
    rows = [plan_row(module, camera, number) for number, camera in enumerate(cameras)]
    path = os.path.join(module.tmpdir, 'plan.json')
    with open(path, 'w') as plan:
        json.dump(rows, plan)
    return path


def apply(module, plan, check):
    params = module.params
    arguments = ['apply', plan, '--json', '--parallel', str(params['parallel'])]
    if params['force']:
        arguments.append('--force')
    if params['allow_cleartext']:
        arguments.append('--allow-cleartext')
    if check:
        arguments.append('--check')
    rc, results, err = run_camctl(module, arguments)
    if not results:
        module.fail_json(msg=camctl_error(err), rc=rc)
    return results


def fail_unless_all_succeeded(module, results, changed):
    failures = [r for r in results if r['result'] not in SUCCEEDED]
    if failures:
        module.fail_json(msg='\n'.join('%s: %s (%s)' % (r['mac'], r['message'], r['result'])
                                       for r in failures),
                         cameras=results, changed=changed)


def diff_of(result):
    """The settings of one camera that change, as Ansible shows a diff."""
    before = []
    after = []
    for change in result['changes']:
        if change.get('secret'):
            before.append('%s: (secret)' % change['field'])
            after.append('%s: (new secret)' % change['field'])
        else:
            before.append('%s: %s' % (change['field'], change['current'] or '""'))
            after.append('%s: %s' % (change['field'], change['new'] or '""'))
    return dict(before_header=result['mac'], after_header=result['mac'],
                before='\n'.join(before) + '\n', after='\n'.join(after) + '\n')


def main():
    camera_fields = list(camera_options()) + ['mac']
    module = AnsibleModule(
        argument_spec=argument_spec(),
        mutually_exclusive=[('cameras', field) for field in camera_fields] + [('essid', 'any_network')],
        required_one_of=[('mac', 'cameras')],
        required_together=[('wep_key', 'wep_format')],
        supports_check_mode=True,
    )
    plan = write_plan(module)
    checked = apply(module, plan, check=True)
    fail_unless_all_succeeded(module, checked, changed=False)
    changing = [r for r in checked if r['result'] == 'would change']
    extra = dict(diff=[diff_of(r) for r in changing]) if module._diff else {}
    if not changing or module.check_mode:
        module.exit_json(changed=bool(changing), cameras=checked, **extra)

    results = apply(module, plan, check=False)
    for result, check in zip(results, checked):
        if result['result'] in WRITTEN:
            result['changes'] = check.get('changes', [])
    written = any(r['result'] in WRITTEN for r in results)
    fail_unless_all_succeeded(module, results, changed=written)
    module.exit_json(changed=written, cameras=results, **extra)


if __name__ == '__main__':
    main()
