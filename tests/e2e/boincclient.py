"""A real BOINC client with a data directory of its own: a project that needs no server, whose
tasks run the test task program one after another (see tests/BoincClient.h, its C++ twin)."""
import os
import shutil
import socket
import subprocess
import time

PASSWORD = "test-password-4711"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def this_computers_address():
    """An IPv4 address of this computer other than loopback, which its BOINC client takes for
    another computer's; None when there is none."""
    listed = subprocess.run(["ip", "-4", "-o", "addr", "show", "scope", "global"],
                            capture_output=True, text=True).stdout.split()
    for i, word in enumerate(listed):
        if word == "inet" and i + 1 < len(listed):
            return listed[i + 1].split("/")[0]
    return None


def port_in_use(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


class BoincClient:
    def __init__(self, directory, task_program, tasks, port=31416, remote=False):
        self.dir = directory
        self.port = port
        self.remote = remote
        self.process = None
        project = os.path.join(directory, "projects", "127.0.0.1_9_fake")
        os.makedirs(project)
        shutil.copy(task_program, os.path.join(project, "vantorel-test-task"))
        os.chmod(os.path.join(project, "vantorel-test-task"), 0o700)
        deadline = str(int(time.time()) + 1000000)
        state = ["<client_state>",
                 "<project><master_url>http://127.0.0.1:9/fake/</master_url>"
                 "<project_name>Vantorel test</project_name></project>",
                 "<app><name>vtest</name><user_friendly_name>Vantorel test app"
                 "</user_friendly_name></app>",
                 "<file_info><name>vantorel-test-task</name><status>1</status>"
                 "<executable/></file_info>",
                 "<app_version><app_name>vtest</app_name><version_num>100</version_num>"
                 "<platform>x86_64-pc-linux-gnu</platform><avg_ncpus>1</avg_ncpus>"
                 "<flops>1e9</flops><file_ref><file_name>vantorel-test-task</file_name>"
                 "<main_program/></file_ref></app_version>"]
        for n in range(1, tasks + 1):
            state.append(
                f"<workunit><name>wu{n}</name><app_name>vtest</app_name>"
                "<version_num>100</version_num>"
                "<command_line>--sleep --seconds 120</command_line>"
                "<rsc_fpops_est>1e9</rsc_fpops_est>"
                "<rsc_fpops_bound>1e15</rsc_fpops_bound><rsc_memory_bound>1e9</rsc_memory_bound>"
                "<rsc_disk_bound>1e9</rsc_disk_bound></workunit>"
                f"<result><name>task{n}</name><wu_name>wu{n}</wu_name>"
                f"<report_deadline>{deadline}</report_deadline>"
                "<platform>x86_64-pc-linux-gnu</platform><version_num>100</version_num>"
                "<state>2</state></result>")
        state += ["<user_run_request>1</user_run_request>",
                  "<user_network_request>3</user_network_request>", "</client_state>", ""]
        files = {
            "client_state.xml": "\n".join(state),
            "account_127.0.0.1_9_fake.xml":
                "<account><master_url>http://127.0.0.1:9/fake/</master_url>"
                "<authenticator>x</authenticator><project_name>Vantorel test</project_name>"
                "</account>\n",
            "cc_config.xml": "<cc_config><options><ncpus>1</ncpus></options></cc_config>\n",
            "global_prefs_override.xml":
                "<global_preferences><run_if_user_active>1</run_if_user_active>"
                "<suspend_cpu_usage>0</suspend_cpu_usage><max_ncpus_pct>100</max_ncpus_pct>"
                "<cpu_usage_limit>100</cpu_usage_limit><disk_interval>2</disk_interval>"
                "</global_preferences>\n",
            "gui_rpc_auth.cfg": PASSWORD + "\n",
        }
        for name, text in files.items():
            with open(os.path.join(directory, name), "w") as file:
                file.write(text)

    def start(self):
        with open(os.path.join(self.dir, "client.out"), "w") as out:
            self.process = subprocess.Popen(
                ["boinc", "--dir", self.dir, "--gui_rpc_port", str(self.port), "--no_info_fetch",
                 "--skip_cpu_benchmarks", "--no_gpus", "--redirectio", "--unsigned_apps_ok"]
                + (["--allow_remote_gui_rpc"] if self.remote else []),
                stdout=out, stderr=subprocess.STDOUT)
        end = time.time() + 20
        while time.time() < end:
            if port_in_use(self.port):
                return True
            time.sleep(0.1)
        return False

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
