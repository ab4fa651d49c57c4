#!/usr/bin/python
# -*- coding: utf-8 -*-
# The cameras that one site's computer finds: qzr-camctl search --json.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: camera_info
short_description: List the QZR and ONVIF cameras that a site's computer finds
description:
  - Runs C(qzr-camctl search --json) on the site's computer and returns every
    camera that answered the search, QZR and ONVIF cameras together.
  - Changes nothing, and needs no login.
  - The list is also set as the host's fact C(qzr_cameras), for later tasks
    and plays.
version_added: 0.1.0
author: QZR-5500 Setup Wizard developers
extends_documentation_fragment:
  - qzr.cameras.camctl
attributes:
  check_mode:
    support: full
    description: Runs the search in check mode as well; it changes nothing.
notes:
  - An ONVIF camera's C(mask) and C(gateway) are empty (its answer to the
    search does not tell them), and so is its C(mac) when neither the
    computer's neighbour table nor the camera's answer tells it.
seealso:
  - module: qzr.cameras.camera
'''

EXAMPLES = r'''
- name: Find the cameras of each site
  qzr.cameras.camera_info:
  register: found

- name: Show where each camera answers
  ansible.builtin.debug:
    msg: "{{ item.mac }} at {{ item.ip }} ({{ item.model }}, {{ item.protocol }})"
  loop: "{{ found.cameras }}"

- name: Search a simulator on loopback
  qzr.cameras.camera_info:
    discovery: 127.0.0.1:8480
'''

RETURN = r'''
cameras:
  description: Every camera that answered, in the order of the search.
  returned: success
  type: list
  elements: dict
  contains:
    mac:
      description: The camera's MAC address, as C(02 51 5A 00 00 07); empty when not known.
      type: str
      sample: 02 51 5A 00 00 07
    ip:
      description: The address the camera answers at.
      type: str
      sample: 192.168.0.17
    mask:
      description: Its subnet mask (empty for an ONVIF camera).
      type: str
      sample: 255.255.255.0
    gateway:
      description: Its default gateway (empty for an ONVIF camera).
      type: str
      sample: 192.168.0.1
    model:
      description: C(wired) or C(wireless).
      type: str
      sample: wireless
    device_type:
      description: The model number the camera tells.
      type: int
      sample: 1
    protocol:
      description: C(qzr), or C(onvif) for a camera that speaks ONVIF alone.
      type: str
      sample: qzr
ansible_facts:
  description: Facts set on the host.
  returned: success
  type: dict
  contains:
    qzr_cameras:
      description: The same list as RV(cameras).
      type: list
      elements: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qzr.cameras.plugins.module_utils.camctl import (
    camctl_argument_spec,
    camctl_error,
    run_camctl,
)


def main():
    module = AnsibleModule(argument_spec=camctl_argument_spec(), supports_check_mode=True)
    rc, cameras, err = run_camctl(module, ['search', '--json'])
    if rc != 0:
        module.fail_json(msg=camctl_error(err), rc=rc)
    module.exit_json(changed=False, cameras=cameras, ansible_facts={'qzr_cameras': cameras})


if __name__ == '__main__':
    main()
