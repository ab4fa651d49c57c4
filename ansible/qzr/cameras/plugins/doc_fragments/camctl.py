# -*- coding: utf-8 -*-
# The options every qzr.cameras module shares: where qzr-camctl is and where
# it searches.
from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
options:
  discovery:
    description:
      - Where C(qzr-camctl) sends its search, as C(address:port) (it becomes
        C(QZR_DISCOVERY)), for a simulator or a site reached through one
        address.
      - Without it the search goes out of every IPv4 interface of the site's
        computer.
    type: str
  onvif_discovery:
    description:
      - Where the search's ONVIF probes go, as C(address:port) (it becomes
        C(QZR_ONVIF_DISCOVERY)); by default the I(discovery) address at port
        3702 when I(discovery) is given.
    type: str
  executable:
    description:
      - The C(qzr-camctl) program to run; by default the one in C(PATH) on
        the site's computer (the qzr-setup package installs it as
        C(/usr/bin/qzr-camctl)).
    type: path
requirements:
  - qzr-camctl (from the qzr-setup package) on the site's computer
'''
