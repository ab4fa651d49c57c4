#!/usr/bin/env python3
"""The collection qzr.cameras, built and installed as ansible-galaxy does it,
runs the example playbook (ansible/example/site.yml, its Vault) over two sites,
each a qzr-camd of its own on a loopback block, with each host of the
inventory pointing the modules at its own site:

- the first run configures the planned cameras and reports them changed;
- a second run reports nothing changed;
- --check --diff on a changed plan shows the differences and changes nothing
  (the cameras are searched afterwards);
- a wrong password fails with the camera's message;
- no password reaches Ansible's output or log (every run is -vvv), nor
  qzr-camctl's command line; the module's secret files are of mode 600 and
  gone when it ends.

Usage: playbook_test.py QZR_CAMD QZR_CAMCTL FACTORY_CONF COLLECTION EXAMPLE
Exits 77 (skipped) when Ansible is not installed.
"""
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

ANSIBLE_TOOLS = ('ansible-playbook', 'ansible-galaxy', 'ansible-doc')
# The example vault's passwords (EXAMPLE-ONLY-vault-password opens it), and
# one no camera has.
FACTORY_PASSWORD = 'Fy7_kq2P'
CAMERA_PASSWORD = 'Tn4_wz8R'
WRONG_PASSWORD = 'Xq9_bd1Z'
PASSWORDS = (FACTORY_PASSWORD, CAMERA_PASSWORD, WRONG_PASSWORD)
TIMEOUT = 300


class Failure(Exception):
    pass


def check(condition, what, output=''):
    if not condition:
        raise Failure(what + ('\n--- output ---\n' + output if output else ''))


def run(command, env, cwd, timeout=TIMEOUT):
    done = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=timeout)
    return done.returncode, done.stdout


class Site:
    """A qzr-camd of three cameras (the second wireless) on a loopback
    block of its own."""

    def __init__(self, camd, factory, block, first_mac, state):
        self.block = block
        os.makedirs(state)
        self.process = subprocess.Popen(
            [camd, '--factory', factory, '--cameras', '3', '--first-address', block + '.20',
             '--first-mac', first_mac, '--discovery-address', block + '.1',
             '--state-dir', state, '--boot-delay-ms', '300'],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().strip()
        self.process.stdout.close()
        if ready != 'qzr-camd: ready':
            self.stop()
            raise Failure('qzr-camd did not start: ' + ready)

    @property
    def discovery(self):
        return self.block + '.1:8480'

    def stop(self):
        self.process.kill()
        self.process.wait()


def install_collection(collection, scratch, env):
    """ansible-galaxy build and an offline install; ansible-doc then shows
    the modules' documentation."""
    status, output = run(['ansible-galaxy', 'collection', 'build', collection,
                          '--output-path', scratch], env, scratch)
    check(status == 0, 'ansible-galaxy collection build failed', output)
    tarball = os.path.join(scratch, 'qzr-cameras-0.1.0.tar.gz')
    status, output = run(['ansible-galaxy', 'collection', 'install', '--offline', tarball,
                          '-p', env['ANSIBLE_COLLECTIONS_PATH']], env, scratch)
    check(status == 0, 'ansible-galaxy collection install failed', output)
    status, output = run(['ansible-doc', 'qzr.cameras.camera', 'qzr.cameras.camera_info'],
                         env, scratch)
    check(status == 0, 'ansible-doc failed', output)
    for text in ('> QZR.CAMERAS.CAMERA ', '> QZR.CAMERAS.CAMERA_INFO ', 'login_password',
                 'EXAMPLES:', 'RETURN VALUES:', 'check_mode:', 'diff_mode:'):
        check(text in output, 'ansible-doc does not show ' + repr(text), output)


def camctl_wrapper(camctl, scratch):
    """qzr-camctl behind a script that records each command line, and the
    modes of the files beside a plan it is given."""
    log = os.path.join(scratch, 'camctl-calls.log')
    wrapper = os.path.join(scratch, 'qzr-camctl')
    with open(wrapper, 'w') as script:
        script.write('#!/bin/sh\n'
                     'printf "argv: %%s\\n" "$*" >>"%s"\n'
                     'for a in "$@"; do case $a in *.json) '
                     'stat -c "file: %%a %%n" "$(dirname "$a")"/* >>"%s";; esac; done\n'
                     'exec "%s" "$@"\n' % (log, log, camctl))
    os.chmod(wrapper, 0o755)
    return wrapper, log


def write_inventory(folder, sites, wrapper):
    """The example's two hosts, as local hosts searching their own sites, and
    their plans on those sites' blocks."""
    north, harbour = sites
    os.makedirs(os.path.join(folder, 'host_vars'))
    hosts = {'sites': {'hosts': {}}}
    for name, site in (('north', north), ('harbour', harbour)):
        hosts['sites']['hosts'][name] = {
            'ansible_connection': 'local',
            'ansible_python_interpreter': '/usr/bin/python3',
            'qzr_discovery': site.discovery,
            'qzr_camctl': wrapper,
        }
    with open(os.path.join(folder, 'hosts.yml'), 'w') as out:
        json.dump(hosts, out)
    plan(folder, 'north', [
        dict(mac='02:51:5A:00:00:00', ip=north.block + '.200', mask='255.0.0.0',
             gateway='127.0.0.1'),
        dict(mac='02:51:5A:00:00:01', ip=north.block + '.201', essid='North', channel=11),
    ])
    plan(folder, 'harbour', [
        dict(mac='02:51:5A:00:01:00', ip=harbour.block + '.200'),
        dict(mac='02:51:5A:00:01:01', ip=harbour.block + '.201', any_network=True),
    ])


def plan(folder, host, cameras):
    with open(os.path.join(folder, 'host_vars', host + '.yml'), 'w') as out:
        json.dump({'site_cameras': cameras}, out)


def search(camctl, site, env):
    """Where each camera of the site answers, by MAC."""
    status, output = run([camctl, 'search', '--json'],
                         dict(env, QZR_DISCOVERY=site.discovery), None)
    check(status == 0, 'qzr-camctl search failed', output)
    return {c['mac']: c['ip'] for c in map(json.loads, output.splitlines())}


def admin_id(camctl, site, mac, env):
    status, output = run([camctl, 'show', mac, '--json'],
                         dict(env, QZR_DISCOVERY=site.discovery), None)
    check(status == 0, 'qzr-camctl show failed', output)
    return json.loads(output)['admin_id']


def recap(output):
    """changed=N of each host in the PLAY RECAP."""
    return {host: int(changed) for host, changed in
            re.findall(r'^(\w+)\s+:\s+ok=\d+\s+changed=(\d+)', output, re.M)}


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    camd, camctl, factory, collection, example = map(os.path.abspath, sys.argv[1:])
    missing = [tool for tool in ANSIBLE_TOOLS if shutil.which(tool) is None]
    if missing:
        print('skipped: %s not installed (scripts/setup installs ansible-core)' % ', '.join(missing))
        return 77
    scratch = tempfile.mkdtemp(prefix='qzr-ansible-')
    sites = []
    try:
        return test(camd, camctl, factory, collection, example, scratch, sites)
    except Failure as failure:
        print('FAIL:', failure)
        return 1
    finally:
        for site in sites:
            site.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def test(camd, camctl, factory, collection, example, scratch, sites):
    env = {key: value for key, value in os.environ.items() if not key.startswith('ANSIBLE_')}
    env.update(HOME=scratch, ANSIBLE_LOCAL_TEMP=os.path.join(scratch, 'local-tmp'),
               ANSIBLE_REMOTE_TEMP=os.path.join(scratch, 'remote-tmp'),
               ANSIBLE_COLLECTIONS_PATH=os.path.join(scratch, 'collections'),
               ANSIBLE_LOG_PATH=os.path.join(scratch, 'ansible.log'),
               ANSIBLE_NOCOLOR='1', ANSIBLE_RETRY_FILES_ENABLED='0',
               ANSIBLE_HOST_KEY_CHECKING='0', ANSIBLE_CONFIG=os.path.join(scratch, 'none.cfg'))
    env.pop('QZR_DISCOVERY', None)
    env.pop('QZR_ONVIF_DISCOVERY', None)

    # The simulated cameras start with the example vault's factory password.
    with open(factory) as source, open(os.path.join(scratch, 'factory.conf'), 'w') as out:
        out.write(re.sub(r'^admin_password=.*$', 'admin_password=' + FACTORY_PASSWORD,
                         source.read(), flags=re.M))
    # Blocks of their own, from the process id; 127.251 and 127.252 are
    # never taken by the tests' DaemonProcess.
    low = os.getpid() % 250 + 1
    for number, (high, first_mac) in enumerate(((251, '02:51:5A:00:00:00'),
                                                (252, '02:51:5A:00:01:00'))):
        sites.append(Site(camd, os.path.join(scratch, 'factory.conf'), '127.%d.%d' % (high, low),
                          first_mac, os.path.join(scratch, 'state-%d' % number)))
    north, harbour = sites

    install_collection(collection, scratch, env)
    wrapper, calls = camctl_wrapper(camctl, scratch)
    inventory = os.path.join(scratch, 'inventory')
    write_inventory(inventory, sites, wrapper)
    playbook = ['ansible-playbook', '-vvv', '-i', inventory, os.path.join(example, 'site.yml'),
                '--vault-password-file', os.path.join(example, 'EXAMPLE-ONLY-vault-password')]
    outputs = []

    def playbook_run(*extra):
        status, output = run(playbook + list(extra), env, scratch)
        outputs.append(output)
        return status, output

    status, output = playbook_run()
    check(status == 0, 'the first run failed', output)
    check(recap(output) == {'north': 1, 'harbour': 1}, 'the first run changed other than 1 a site',
          output)
    for host in ('north', 'harbour'):
        check('3 cameras answered at ' + host in output,
              'the search did not set its cameras as the fact qzr_cameras at ' + host, output)
    check(search(camctl, north, env) == {
        '02 51 5A 00 00 00': north.block + '.200', '02 51 5A 00 00 01': north.block + '.201',
        '02 51 5A 00 00 02': north.block + '.22'}, 'north is not as planned')
    check(search(camctl, harbour, env) == {
        '02 51 5A 00 01 00': harbour.block + '.200', '02 51 5A 00 01 01': harbour.block + '.201',
        '02 51 5A 00 01 02': harbour.block + '.22'}, 'harbour is not as planned')
    check(admin_id(camctl, harbour, '02:51:5A:00:01:01', env) == 'keeper',
          'harbour 01 has not the account')

    status, output = playbook_run()
    check(status == 0, 'the second run failed', output)
    check(recap(output) == {'north': 0, 'harbour': 0}, 'the second run changed something', output)

    # A changed plan, checked with its differences: nothing is written.
    plan(inventory, 'north', [
        dict(mac='02:51:5A:00:00:00', ip=north.block + '.210', mask='255.0.0.0',
             gateway='127.0.0.1'),
        dict(mac='02:51:5A:00:00:01', ip=north.block + '.201', essid='North', channel=11),
    ])
    plan(inventory, 'harbour', [
        dict(mac='02:51:5A:00:01:00', ip=harbour.block + '.200'),
        dict(mac='02:51:5A:00:01:01', ip=harbour.block + '.201', essid='Harbour', channel=4),
    ])
    before = (search(camctl, north, env), search(camctl, harbour, env))
    status, output = playbook_run('--check', '--diff')
    check(status == 0, 'the check run failed', output)
    check(recap(output) == {'north': 1, 'harbour': 1}, 'the check run did not report changes',
          output)
    for line in ('-ip: %s.200' % north.block, '+ip: %s.210' % north.block,
                 '-essid: ""', '+essid: Harbour', '-channel: 6', '+channel: 4'):
        check(re.search('^' + re.escape(line) + '$', output, re.M) is not None,
              'the diff does not show ' + line, output)
    check((search(camctl, north, env), search(camctl, harbour, env)) == before,
          'the check run changed a camera')

    # The wrong password for the cameras' account: the camera's refusal.
    wrong = os.path.join(scratch, 'wrong.yml')
    with open(wrong, 'w') as out:
        json.dump(dict(camera_login_id='keeper', vault_factory_password=WRONG_PASSWORD,
                       vault_camera_password=WRONG_PASSWORD), out)
    status, output = playbook_run('-e', '@' + wrong)
    check(status != 0, 'the wrong password did not fail', output)
    check('Old Password Error . Please Re-Enter The Correct Password' in output,
          "the failure is not the camera's message", output)
    check((search(camctl, north, env), search(camctl, harbour, env)) == before,
          'the wrong password changed a camera')

    with open(env['ANSIBLE_LOG_PATH']) as log:
        outputs.append(log.read())
    with open(calls) as log:
        call_log = log.read()
    outputs.append(call_log)
    for password in PASSWORDS:
        check(all(password not in text for text in outputs),
              'a password reached the output, the log or a command line')
    secrets = re.findall(r'^file: (\d+) (\S+/camera-\d+-\w+)$', call_log, re.M)
    check(secrets, 'no secret file was seen', call_log)
    check(all(mode == '600' for mode, _ in secrets), 'a secret file is not of mode 600', call_log)
    check(not any(os.path.exists(path) for _, path in secrets), 'a secret file was left behind')
    print('passed: two sites applied, unchanged, checked with a diff, and a wrong password '
          'refused; the recaps:')
    for output in outputs[:4]:
        print('\n'.join(re.findall(r'^\w+\s+: ok=.*$', output, re.M)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
