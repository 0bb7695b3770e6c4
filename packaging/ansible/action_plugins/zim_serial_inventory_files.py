# The inventory playbook's controller task: builds the inventory of the play's
# hosts from their facts, writes its two files and returns the summary, with
# the rules of filter_plugins/zim_serial_inventory.py, which it loads from
# there (Ansible loads filters and actions apart; the rules stay in one file).
#
#   hosts    the play's hosts (ansible_play_hosts_all)
#   folder   where the files go; by default the working folder of the
#            ansible-playbook process itself, whatever its environment says
#   replace  a --limit run may write over an inventory that is there
#
# Its result: run, files, written, summary and not_inventoried (host: "state:
# error"). Where the controller could not write the files, or refused to, the
# task is unreachable, not failed: ansible-playbook then exits 4, and 2 stays
# the status of hosts that were not inventoried.
import os
import types

from ansible.plugins.action import ActionBase


def _rules():
    # Compiled here rather than imported, so that no byte code is left beside
    # the package's files.
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "filter_plugins",
                        "zim_serial_inventory.py")
    module = types.ModuleType("zim_serial_inventory_rules")
    # Which finds the fact's file beside it.
    module.__file__ = path
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


class ActionModule(ActionBase):
    TRANSFERS_FILES = False
    _supports_check_mode = True
    _VALID_ARGS = frozenset(("hosts", "folder", "replace"))

    def run(self, tmp=None, task_vars=None):
        result = super().run(tmp, task_vars)
        rules = _rules()
        args = self._task.args
        folder = os.path.abspath(args.get("folder") or os.getcwd())
        inventory = rules.zim_serial_inventory(args["hosts"], task_vars["hostvars"], rules.new_run())
        check = bool(self._play_context.check_mode)
        try:
            paths = rules.write_inventory(folder, inventory, limited=bool(task_vars.get("ansible_limit")),
                                          replace=args.get("replace", False), check=check)
        except (rules.WriteRefused, OSError) as error:
            result.update(unreachable=True, changed=False, written=False,
                          msg="the inventory was not written: %s" % error)
            return result
        where = "%s and %s" % tuple(paths)
        if check:
            written = "check mode: nothing written (%s left as they are)" % where
        else:
            written = "run %s written to %s" % (inventory["run"], where)
        result.update(
            changed=not check, written=not check, run=inventory["run"], files=paths,
            summary=rules.zim_serial_summary(inventory, written),
            not_inventoried={row["host"]: "%s: %s" % (row["state"], row["error"])
                             for row in inventory["hosts"] if row["state"] in rules.FAILED_STATES})
        return result
