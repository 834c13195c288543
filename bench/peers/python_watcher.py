#!/usr/bin/env python3
"""A small stock watcher in plain Python (standard library only: urllib and
threading), the peer that bench/probes/PeerCost_bench.cpp measures Veltrane
against. Per check it makes the requests Veltrane makes, with the same
headers, and cuts and parses the answers the same way (src/probes/JdProbe.cpp,
src/probes/TmallProbe.cpp); worker threads take the items in turn and pause
after each check. It prints an alert line for each check that finds an item
buyable, and "checks N" when it ends (after --seconds, or on SIGTERM/SIGINT).

    python_watcher.py --base URL [--jd IDS] [--tmall IDS] [--threads N]
                      [--interval MS] [--seconds S] [--cafile PEM]
                      [--jd-area CODE] [--tmall-area ID]

--base is the scheme, host and port every shop host points at (the shop
simulator, tools/shopsim); --seconds 0 runs until a signal.

Like a typical Python watcher, it opens a new connection (and, over TLS, does
a new handshake) for every request: urllib keeps no connections. Veltrane's
libcurl handle on each worker keeps its connection from one request to the
next, so over TLS the two do not do the same work on the wire.
"""

import argparse
import http.client
import json
import random
import re
import signal
import ssl
import sys
import threading
import time
import urllib.parse
import urllib.request

USER_AGENT = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"
# The first province of Veltrane's region list (北京), which a headless run
# uses unless told otherwise.
JD_AREA = "1_72_2799_0"
TMALL_AREA = "110101"
# Veltrane's default body limits: an answer over them is a failed request.
ITEM_PAGE_MAX_BYTES = 4 * 1024 * 1024
JSON_ANSWER_MAX_BYTES = 1024 * 1024
MAX_ITEM_DATA = 512 * 1024
SCHEDULED_SALE_INSTANT = 1580739748000
SALE_START_WINDOW_MS = 900000
QUANTITY_THRESHOLD = 5
LOG_FIELD_CHARACTERS = 200
# Veltrane reads the charset of a page without one in its headers from the
# page's head only: the body is shop text and may mention anything.
HEAD_BYTES = 4096

CHARSET = re.compile(r"charset[\s=\"']*([A-Za-z0-9_-]*)", re.IGNORECASE)
META = re.compile(rb"<meta[^>]*", re.IGNORECASE)
BREAKS = re.compile(r"[\r\n]+")
CONTROL = re.compile(r"[\x00-\x1f\x7f]")

print_lock = threading.Lock()


def say(text):
    # One line per alert whatever the threads do, like Veltrane's log queue.
    with print_lock:
        sys.stdout.write(time.strftime("%H:%M:%S") + "：" + text + "\n")
        sys.stdout.flush()


def log_field(text):
    text = CONTROL.sub(" ", text)
    if len(text) > LOG_FIELD_CHARACTERS:
        text = text[:LOG_FIELD_CHARACTERS] + "…"
    return text


class Shop:
    """Where requests go and how: one opener for every thread, so that a
    request costs a request and not a new set of handlers."""

    def __init__(self, base, cafile):
        self.base = base.rstrip("/")
        context = ssl.create_default_context()
        if cafile:
            # Beside the system's CAs, as Veltrane's CaFile is.
            context.load_verify_locations(cafile=cafile)
        self.opener = urllib.request.build_opener(urllib.request.HTTPSHandler(context=context))

    def get(self, path, limit):
        """The body and Content-Type of a GET, or None when it failed (no
        answer, an HTTP error status, a body over `limit`)."""
        url = self.base + path
        request = urllib.request.Request(url, headers={
            "Accept": "*/*",
            "Referer": url,
            "Accept-Language": "zh-cn",
            "User-Agent": USER_AGENT,
        })
        try:
            with self.opener.open(request, timeout=15) as answer:
                body = answer.read(limit + 1)
                if len(body) > limit:
                    return None
                return body, answer.headers.get("Content-Type", "")
        except (OSError, ValueError, http.client.HTTPException):
            return None


def quote(value):
    # Ids and categories as the shops write them (digits, commas) pass
    # unchanged; anything else cannot add a query key or change the path.
    return urllib.parse.quote(value, safe=",")


def between(text, start, end):
    at = text.find(start)
    if at < 0:
        return ""
    at += len(start)
    stop = text.find(end, at)
    return text[at:stop] if stop >= 0 else ""


def page_text(body, content_type):
    match = CHARSET.search(content_type)
    declared = match.group(1).lower() if match else ""
    if not declared:
        for tag in META.finditer(body[:HEAD_BYTES]):
            match = CHARSET.search(tag.group().decode("latin-1"))
            if match and match.group(1):
                declared = match.group(1).lower()
                break
    # Veltrane reads every page that is not UTF-8 as GBK.
    return body.decode("utf-8" if declared in ("utf-8", "utf8") else "gbk", "replace")


def json_text(value):
    """A JSON value as Veltrane's documents give it as text."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return value
    if isinstance(value, (dict, list)):
        return json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    return str(value)


def member(value, *path):
    for key in path:
        if not isinstance(value, dict):
            return None
        value = value.get(key)
    return value


def to_int(text):
    match = re.match(r"\s*[-+]?\d+", text)
    return int(match.group()) if match else 0


def random_digits(count):
    return "".join(random.choice("0123456789") for _ in range(count))


def parse_json(text):
    try:
        return json.loads(text)
    except ValueError:
        return None


def jd_item_name(title):
    # Veltrane looks for "【" from the eighth byte of the GBK title on: from
    # the first character whose GBK form starts at byte offset 7 or later.
    offset, start = 0, len(title)
    for index, char in enumerate(title):
        if offset >= 7:
            start = index
            break
        offset += 1 if char < "\x80" else 2
    mark = title.find("【", start)
    if mark < 0:
        return ""
    name = title[:mark]
    if "】" in name:
        name = name[name.rfind("】") + 1:]
    return name


def remove_blank_lines(text):
    # Runs of line breaks shrink to one; a break that starts or ends the text
    # goes. The same text Veltrane hands its JSON reader.
    if text.startswith("\r\n"):
        text = text[2:]
    if text.endswith("\r\n"):
        text = text[:-2]
    size = len(text)

    def keep(run):
        breaks = run.group()
        first = "\r" if breaks[0] == "\r" and run.start() > 0 else ""
        last = "\n" if breaks[-1] == "\n" and run.end() < size else ""
        return first + last

    return BREAKS.sub(keep, text)


class Watcher:
    def __init__(self, shop, jd_area, tmall_area):
        self.shop = shop
        self.jd_area = jd_area
        self.tmall_area = tmall_area
        self.sale_notices = set()
        self.notice_lock = threading.Lock()

    def check_jd(self, item):
        """Checks one JD item; True when the pause should follow."""
        shop = self.shop
        answer = shop.get("/" + urllib.parse.quote(item, safe="") + ".html?dist=jd",
                          ITEM_PAGE_MAX_BYTES)
        if answer is None:
            return True
        page = page_text(*answer)
        category = between(page, "cat: [", "],")
        name = jd_item_name(between(page, "<title>", "</title>"))
        if not name or "已下柜" in page:
            return True

        # A failed check leaves the seller id empty; the stock service is
        # still asked, and answers without it.
        chat = shop.get("/api/checkChat?callback=jQuery1%s&pid=%s&returnCharset=utf-8&_=%d"
                        % (random_digits(6), quote(item), int(time.time() * 1000)),
                        JSON_ANSWER_MAX_BYTES)
        seller = ""
        if chat is not None:
            seller = json_text(member(parse_json(between(chat[0].decode("utf-8", "replace"),
                                                         "(", ")")), "venderId"))

        stock = shop.get("/stock?skuId=%s&area=%s&venderId=%s&buyNum=1&cat=%s&callback=jQuery1%s"
                         % (quote(item), quote(self.jd_area), quote(seller), quote(category),
                            random_digits(6)),
                         JSON_ANSWER_MAX_BYTES)
        if stock is None:
            return True
        # The answer is "jQuery1NNNNNN(" + JSON + ")"; the shop sometimes
        # sends a field holding a lone escaped quote, which would not parse.
        text = stock[0].decode("gbk", "replace")[14:-1].replace('"\\"', '"99999"')
        document = parse_json(text)
        if not isinstance(document, dict) or "stock" not in document:
            return True
        stock_text = json_text(member(document, "stock", "stockDesc"))
        if json_text(member(document, "stock", "jdPrice", "p")) == "-1":
            return True
        shipper = between(json_text(member(document, "stock", "serviceInfo")), "red'>", "<")
        if "有货" in stock_text:
            say("京东：商品名：%s\n配送方式：%s\n购买链接：%s/%s.html\n库存情况：%s"
                % (log_field(name), log_field(shipper), shop.base, urllib.parse.quote(item, safe=""),
                   log_field(stock_text)))
        return True

    def check_tmall(self, item):
        """Checks one Tmall item; True when the pause should follow."""
        shop = self.shop
        answer = shop.get("/item.htm?id=%s&areaId=%s" % (quote(item), quote(self.tmall_area)),
                          ITEM_PAGE_MAX_BYTES)
        if answer is None:
            return True
        page = page_text(*answer)
        if "已下架" in page:
            return True
        cut = between(page, "_DATA_Mdskip =", "</script> ")
        # Characters, where Veltrane counts GBK bytes: a little more lenient.
        if not cut or len(cut) > MAX_ITEM_DATA:
            return True
        data = parse_json(remove_blank_lines(cut).strip(" "))
        title = json_text(member(data, "item", "title"))
        if not title:
            return True
        start = to_int(json_text(member(data, "trade", "startTime")))
        quantity = json_text(member(data, "skuCore", "sku2info", "0", "quantity"))
        link = "%s/item.htm?id=%s" % (shop.base, quote(item))

        if start > SCHEDULED_SALE_INSTANT:
            until_start = start - int(time.time() * 1000)
            if until_start > SALE_START_WINDOW_MS:
                return True
            if until_start > 0:
                # Announced once, then asked about again without a pause, so
                # that the start is caught at once.
                key = "%s@%d" % (item, start)
                with self.notice_lock:
                    first = key not in self.sale_notices
                    self.sale_notices.add(key)
                if first:
                    say("天猫：商品名：%s\n将于%s开售购买链接：%s\n库存情况：%s"
                        % (log_field(title), time.strftime("%H:%M", time.localtime(start / 1000)),
                           link, log_field(quantity)))
                return False
        if to_int(quantity) > QUANTITY_THRESHOLD:
            say("天猫：商品名：%s\n配送方式：天猫\n购买链接：%s\n库存情况：%s"
                % (log_field(title), link, log_field(quantity)))
        return True


class StopRequested(Exception):
    pass


def on_stop_signal(signum, frame):
    raise StopRequested()


def main():
    parser = argparse.ArgumentParser(description="A small Python stock watcher.")
    parser.add_argument("--base", required=True, help="scheme://host:port of every shop host")
    parser.add_argument("--jd", default="", help="JD item ids, comma-separated")
    parser.add_argument("--tmall", default="", help="Tmall item ids, comma-separated")
    parser.add_argument("--threads", type=int, default=5)
    parser.add_argument("--interval", type=int, default=0, help="pause after each check, ms")
    parser.add_argument("--seconds", type=float, default=0, help="run time; 0: until a signal")
    parser.add_argument("--cafile", help="PEM file of CAs to trust beside the system's")
    parser.add_argument("--jd-area", default=JD_AREA)
    parser.add_argument("--tmall-area", default=TMALL_AREA)
    args = parser.parse_args()
    if args.threads < 1:
        parser.error("--threads must be at least 1")

    signal.signal(signal.SIGTERM, on_stop_signal)
    signal.signal(signal.SIGINT, on_stop_signal)
    watcher = Watcher(Shop(args.base, args.cafile), args.jd_area, args.tmall_area)
    items = ([(watcher.check_jd, i) for i in args.jd.split(",") if i.strip()]
             + [(watcher.check_tmall, i) for i in args.tmall.split(",") if i.strip()])
    items = [(check, item.strip()) for check, item in items]
    lock = threading.Lock()
    state = {"next": 0, "checks": 0}
    stop = threading.Event()

    def worker():
        while items and not stop.is_set():
            with lock:
                check, item = items[state["next"] % len(items)]
                state["next"] += 1
            pause = check(item)
            with lock:
                state["checks"] += 1
            if pause and args.interval > 0:
                stop.wait(args.interval / 1000)

    # Daemons: a request still under way when the run stops is abandoned,
    # as Veltrane abandons its own.
    threads = [threading.Thread(target=worker, daemon=True) for _ in range(args.threads)]
    try:
        for thread in threads:
            thread.start()
        if args.seconds > 0:
            time.sleep(args.seconds)
        else:
            while True:
                time.sleep(3600)
    except StopRequested:
        pass
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    stop.set()
    until = time.monotonic() + 2
    for thread in threads:
        if thread.ident is not None:
            thread.join(max(0.0, until - time.monotonic()))
    with lock:
        checks = state["checks"]
    with print_lock:
        sys.stdout.write("checks %d\n" % checks)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
