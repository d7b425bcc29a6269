#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The account page in a real browser: headless Chromium driven through its driver.

A person registers from the mailed link, reads the shown secret, enters the first code as an authenticator
app computes it, and signs in from the terminal client; another resets a forgotten password from the mailed
link and signs in with the new one; a third sees their projects and invitations. Every page is kept as a
screenshot in light and dark. Exits 77 (skipped) where Chromium or its driver cannot start.
"""
import argparse
import base64
import hashlib
import hmac
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

SKIP = 77
STEP = 30
START_SECONDS = 10
PAGE_SECONDS = 20


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service as DriverService
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("python3-selenium is not installed")


def totp(secret, step):
    """The six digits an authenticator app shows for the time step (RFC 6238, SHA-1)."""
    key = base64.b32decode(secret + "=" * (-len(secret) % 8))
    digest = hmac.new(key, struct.pack(">Q", step), hashlib.sha1).digest()
    offset = digest[-1] & 0x0F
    number = struct.unpack(">I", digest[offset:offset + 4])[0] & 0x7FFFFFFF
    return f"{number % 1000000:06d}"


def current_step():
    return int(time.time()) // STEP


class Stand:
    """The development service in a process of its own, on a free loopback port, with its data folder."""

    def __init__(self, service, cli, scratch):
        self.service, self.cli, self.scratch = service, cli, scratch
        self.data = os.path.join(scratch, "data")
        port_file = os.path.join(scratch, "port")
        self.log = open(os.path.join(scratch, "service.log"), "w+b")
        self.process = subprocess.Popen(
            [service, "serve", "--data", self.data, "--port-file", port_file, "--open-registration", "example.com"],
            stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.time() + START_SECONDS
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.time() > deadline:
                self.log.seek(0)
                raise RuntimeError("the service did not start: " + self.log.read().decode())
            time.sleep(0.05)
        with open(port_file) as written:
            port = int(written.read())
        self.page = f"http://127.0.0.1:{port}/account"
        self.base = f"http://127.0.0.1:{port}/v1/"

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.log.close()

    def admin(self, *arguments, stdin=""):
        done = subprocess.run([self.service, *arguments, "--data", self.data], input=stdin.encode(),
                              capture_output=True, check=True)
        return done.stdout.decode()

    def mailed_link(self, email, kind):
        """The link of the newest message to the address in the outbox folder."""
        outbox = os.path.join(self.data, "outbox")
        # Newest first: several messages can go out within the second their names tell.
        files = sorted((os.path.join(outbox, name) for name in os.listdir(outbox)), key=os.path.getmtime,
                       reverse=True)
        for name in files:
            with open(name, encoding="utf-8") as message:
                text = message.read()
            if text.startswith(f"To: {email}\n"):
                found = re.search(r"^(http://\S+/account/" + kind + r"/[0-9a-f]{64})$", text, re.M)
                if found:
                    return found.group(1)
        raise AssertionError(f"no {kind} link was mailed to {email}")

    def messages(self):
        return len(os.listdir(os.path.join(self.data, "outbox")))

    def sign_in_from_terminal(self, email, password, code):
        home = tempfile.mkdtemp(dir=self.scratch)
        return subprocess.run([self.cli, "--service", self.base, "--home", home, "login", email, "--password-stdin",
                               "--code", code], input=(password + "\n").encode(), capture_output=True, timeout=60)

    def call(self, path, body, token=None):
        request = urllib.request.Request(self.base + path, data=json.dumps(body).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        if token:
            request.add_header("Authorization", "Bearer " + token)
        with urllib.request.urlopen(request, timeout=30) as answer:
            return json.loads(answer.read())

    def api_sign_in(self, email, password, secret):
        ticket = self.call("account/login", {"email": email, "password": password})["challenge"]
        return self.call("account/verify", {"email": email, "ticket": ticket, "code": totp(secret, current_step()),
                                            "remember": False})["token"]


class Browser:
    """Headless Chromium through its driver, with a fresh profile and no traffic but the test's own."""

    def __init__(self, scratch, shots):
        self.shots = shots
        chromium = os.environ.get("TL_CHROMIUM") or shutil.which("chromium")
        driver = os.environ.get("TL_CHROMEDRIVER") or shutil.which("chromedriver") or "/usr/bin/chromedriver"
        if not chromium or not os.path.exists(driver):
            skip("chromium or chromium-driver is not installed")
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        flags = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-sync",
                 "--disable-background-networking", "--disable-component-update", "--disable-default-apps",
                 "--disable-extensions", "--window-size=900,900", "--user-data-dir=" + tempfile.mkdtemp(dir=scratch)]
        # Chromium refuses to start as root with its sandbox; people run it as themselves, with it.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        for flag in flags:
            options.add_argument(flag)
        try:
            self.driver = webdriver.Chrome(service=DriverService(driver), options=options)
        except WebDriverException as error:
            skip("Chromium did not start: " + str(error).splitlines()[0])
        self.driver.set_page_load_timeout(30)

    def quit(self):
        self.driver.quit()

    def open(self, url):
        self.driver.get(url)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def text(self, css="main"):
        return self.find(css).text

    def fill(self, values, form="form"):
        """Types each value into the field of the form labelled by it, then presses the form's button."""
        scope = self.find(form)
        for label, value in values.items():
            field = scope.find_element(By.XPATH, f".//label[normalize-space()='{label}']")
            box = scope.find_element(By.ID, field.get_attribute("for"))
            box.clear()
            box.send_keys(value)
        before = self.find("html").id
        scope.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        # The answer is a new document: wait until it has replaced the form's and has loaded.
        WebDriverWait(self.driver, PAGE_SECONDS).until(
            lambda driver: driver.find_element(By.TAG_NAME, "html").id != before and
            driver.execute_script("return document.readyState") == "complete")

    def error_beside(self, label):
        field = self.driver.find_element(By.XPATH, f"//label[normalize-space()='{label}']")
        box = self.find("#" + field.get_attribute("for"))
        described = (box.get_attribute("aria-describedby") or "").split()
        errors = [self.find("#" + name).text for name in described if name.endswith("-error")]
        return errors[0] if errors else ""

    def picture(self, path):
        """The page as it is, in a file of the test's own."""
        self.driver.save_screenshot(path)
        return path

    def shoot(self, name):
        """The whole page, light and dark."""
        for scheme in ("light", "dark"):
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                        {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            size = self.driver.execute_cdp_cmd("Page.getLayoutMetrics", {})["cssContentSize"]
            picture = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
                "format": "png", "captureBeyondViewport": True,
                "clip": {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}})
            with open(os.path.join(self.shots, f"{name}-{scheme}.png"), "wb") as out:
                out.write(base64.b64decode(picture["data"]))
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


def qr_text(picture):
    """What a QR reader finds in the screenshot, or None where none is installed."""
    reader = shutil.which("zbarimg")
    if not reader:
        return None
    done = subprocess.run([reader, "--quiet", "--raw", picture], capture_output=True)
    return done.stdout.decode().strip()


class AccountPage(unittest.TestCase):
    options = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="tl-account-page-")
        os.makedirs(cls.options.screenshots, exist_ok=True)
        cls.browser = Browser(cls.scratch, cls.options.screenshots)
        cls.stand = Stand(cls.options.service, cls.options.cli, cls.scratch)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.stand.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_page_and_its_sections(self):
        b, page = self.browser, self.stand.page
        b.open(page)
        self.assertIn("Your Tessaloom account", b.text("h1"))
        b.shoot("account")
        for fragment, heading in (("register", "Create an account"), ("reset", "Reset your password"),
                                  ("workspaces", "Your projects")):
            b.open(f"{page}#{fragment}")
            self.assertTrue(b.find(f"#{fragment}").is_displayed(), fragment)
            self.assertIn(heading, b.text(f"#{fragment} h2"))
            b.shoot(f"account-{fragment}")
        # Open registration: a link is mailed to an address of the domain.
        before = self.stand.messages()
        b.open(f"{page}#register")
        b.fill({"E-mail address": "grace@example.com"}, form="form[name=register]")
        self.assertIn("If this address can register, a link is on its way.", b.text())
        self.assertEqual(self.stand.messages(), before + 1)
        self.stand.mailed_link("grace@example.com", "register")

    def test_a_person_registers_from_the_mailed_link_and_signs_in_from_the_terminal(self):
        b, stand = self.browser, self.stand
        stand.admin("account", "invite", "ada.lovelace@example.com")
        b.open(stand.mailed_link("ada.lovelace@example.com", "register"))
        self.assertIn("ada.lovelace@example.com", b.text())
        b.shoot("register-password")

        b.fill({"Password": "lovelace engines 1843", "Password again": "lovelace engines 1843"})
        self.assertIn("lovelace", b.error_beside("Password"))
        b.shoot("register-password-refused")
        password = "violet kettle harbour 93"
        b.fill({"Password": password, "Password again": password})
        self.assertIn("Set up your authenticator", b.text("h1"))
        secret = b.text("#secret").replace(" ", "")
        self.assertRegex(b.text("#secret"), r"^([A-Z2-7]{4} )+[A-Z2-7]{1,4}$")
        b.shoot("register-authenticator")
        scanned = qr_text(b.picture(os.path.join(self.scratch, "enrolment.png")))
        if scanned is not None:
            self.assertEqual(scanned, "otpauth://totp/Tessaloom%3Aada.lovelace@example.com?secret=" + secret +
                             "&issuer=Tessaloom&algorithm=SHA1&digits=6&period=30")

        step = current_step()
        wrong = f"{(int(totp(secret, step)) + 1) % 1000000:06d}"
        b.fill({"First code": wrong})
        self.assertIn("does not match", b.error_beside("First code"))
        b.shoot("register-authenticator-refused")
        b.fill({"First code": totp(secret, step)})
        self.assertIn("Your account is ready", b.text("h1"))
        b.shoot("register-ready")

        # The code used for the enrolment counts once: the application signs in with the next one.
        signed = stand.sign_in_from_terminal("ada.lovelace@example.com", password, totp(secret, step + 1))
        self.assertEqual(signed.returncode, 0, signed.stderr.decode())
        self.assertIn("Signed in as ada.lovelace@example.com", signed.stdout.decode())
        # The link worked once.
        b.open(stand.mailed_link("ada.lovelace@example.com", "register"))
        self.assertIn("This link does not work any more", b.text("h1"))
        b.shoot("register-link-used")

    def test_a_person_resets_a_forgotten_password_from_the_mailed_link(self):
        b, stand = self.browser, self.stand
        added = stand.admin("account", "add", "bob@example.com", stdin="bob's old password\n")
        secret = re.search(r"Authenticator secret: ([A-Z2-7]+)", added).group(1)
        answers = []
        for email in ("bob@example.com", "nobody@example.com"):
            b.open(stand.page + "#reset")
            b.fill({"E-mail address": email}, form="form[name=reset]")
            answers.append(b.text())
        self.assertIn("If an account exists, a link is on its way.", answers[0])
        self.assertEqual(answers[0], answers[1])
        b.shoot("reset-requested")

        b.open(stand.mailed_link("bob@example.com", "reset"))
        self.assertIn("Choose a new password", b.text("h1"))
        b.shoot("reset-password")
        password = "copper lantern meadow 58"
        step = current_step()
        b.fill({"New password": password, "New password again": password, "Authenticator code": "000000"
                if totp(secret, step) != "000000" else "000001"})
        self.assertIn("does not match", b.error_beside("Authenticator code"))
        b.shoot("reset-password-refused")
        b.fill({"New password": password, "New password again": password, "Authenticator code": totp(secret, step)})
        self.assertIn("Your password is changed", b.text("h1"))
        b.shoot("reset-done")

        old = stand.sign_in_from_terminal("bob@example.com", "bob's old password", totp(secret, step + 1))
        self.assertNotEqual(old.returncode, 0)
        self.assertIn("Check your email and password.", old.stderr.decode() + old.stdout.decode())
        signed = stand.sign_in_from_terminal("bob@example.com", password, totp(secret, step + 1))
        self.assertEqual(signed.returncode, 0, signed.stderr.decode())
        self.assertIn("Signed in as bob@example.com", signed.stdout.decode())

    def test_a_signed_in_person_sees_their_projects_and_invitations(self):
        b, stand = self.browser, self.stand
        demo = stand.admin("demo", "--development")
        people = {found[0]: (found[1], found[2]) for found in re.findall(
            r"^(\S+@demo\.test)\n  Password: (\S+)\n  Authenticator secret: ([A-Z2-7]+)", demo, re.M)}
        owner, member = people["owner@demo.test"], people["member@demo.test"]
        token = stand.api_sign_in("member@demo.test", member[0], member[1])
        created = stand.call("account/create", {"storage": "hybrid", "project_label": "Launch <plans>"}, token)
        stand.call("account/invite", {"tenant": created["id"], "email": "owner@demo.test"}, token)

        b.open(stand.page + "#workspaces")
        b.shoot("workspaces-signed-out")
        b.fill({"E-mail address": "owner@demo.test", "Password": owner[0],
                "Authenticator code": totp(owner[1], current_step())}, form="form[name=sign-in]")
        section = b.text("#workspaces")
        self.assertIn("Signed in on this page as owner@demo.test", section)
        self.assertIn("Demo project", section)
        self.assertIn("Launch <plans>", section)
        b.shoot("workspaces")
        b.fill({}, form="#workspaces form")
        self.assertIn("You are not signed in on this page", b.text("#workspaces"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--screenshots", required=True)
    options, rest = parser.parse_known_args()
    AccountPage.options = options
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
