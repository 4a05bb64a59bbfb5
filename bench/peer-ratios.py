#!/usr/bin/env python3
"""The targets of a peer-harness run as ratios, with the run's medians.

    peer-ratios.py RESULTS.json [RESULTS.json ...]   (several files are pooled)

  1. paused step (after a 2 s pause, a cached picture): vantiro / ref-cached, every set, <= 2
  2. rapid step (keys back to back): vantiro / ref-ondemand, every set, <= 1.2
  3. launch to the first picture: vantiro / the best installed peer on jpg24, <= 1;
     vantiro / feh on jpg2, <= 1.5
  4. launch at the floor: vantiro / ref-ondemand on jpg24, <= 1; vantiro / qt-hello (a bare
     Qt Widgets window) on jpg2, <= 1.25
  5. uncached step at the floor: the rapid step of a cold run (--steps 0 --idle 0 --steady 0:
     the keys come right after the launch, before any read-ahead), vantiro / ref-ondemand on
     jpg24, jpg8 and mixed, <= 1.15
  6. at rest: vantiro's steady CPU (after the idle window: 5 to 8 s after the first picture with
     the harness's defaults, 5 to 15 s with --steady 10; the folder cached) beside the lowest of
     the other viewers, in % of one core; <= 0.3 %

The figures of a cold run count only for target 5 (its launches count for 3 and 4 too); the
paused steps, rapid steps and CPU of targets 1, 2 and 6 come from runs with paused steps.

Peers are the viewers of the run other than vantiro, ref-* and Qt's floors: qt-hello, and qt-step
(bench/QtStepFloor.cpp: a bare Qt Widgets window painting screen-sized copies made before it
shows, the floor of a cached step through Qt's event and paint path). Where a peer did not run,
the anchor of the harness's own measurements stands in, marked as such.
"""
import json
import statistics
import sys

OURS = 'vantiro'
# Launch anchors measured by the harness's authors (ms), used only when no peer ran.
LAUNCH_ANCHORS = {'jpg24': ('gpicview (anchor)', 202.0), 'jpg2': ('feh (anchor)', 60.0)}
FEH_ANCHOR_JPG2 = 60.0


def med(xs):
    return statistics.median(xs) if xs else None


def is_cold(args):
    return args.get('steps') == 0 and not args.get('idle') and not args.get('steady')


def load(paths):
    results = []
    sets = []
    windows = set()  # (idle, steady) seconds of the runs with paused steps
    for path in paths:
        with open(path) as f:
            d = json.load(f)
        args = d['meta'].get('args', {})
        cold = is_cold(args)
        if not cold:
            windows.add((args.get('idle', 5.0), args.get('steady', 3.0)))
        for r in d['results']:
            r['cold'] = cold
        results += d['results']
        for s in d['meta']['sets']:
            if s not in sets:
                sets.append(s)
    return results, sets, windows


def window_names(windows):
    """The idle and steady windows as text: '0-5 s' and '5-8 s' for the harness's defaults."""
    if len(windows) != 1:
        return 'idle window', 'steady window'
    idle, steady = next(iter(windows))
    return '0-%g s' % idle, '%g-%g s' % (idle, idle + steady)


def pooled(results):
    agg = {}
    for r in results:
        g = agg.setdefault((r['viewer'], r['set']), {'launch': [], 'paused': [], 'settled': [], 'rapid': [],
                                                      'cold': [], 'idle': [], 'steady': [], 'rss': [],
                                                      'errors': []})
        g['launch'] += [x * 1e3 for x in r['launch_s']]
        g['errors'] += r['errors']
        if r['cold']:
            g['cold'] += [x * 1e3 for x in r['rapid_s']]
            continue
        g['paused'] += [x * 1e3 for x in r['paused_s']]
        g['settled'] += [x * 1e3 for x in r.get('paused_settled_s', []) if x is not None]
        g['rapid'] += [x * 1e3 for x in r['rapid_s']]
        if 'idle_cpu_pct' in r:
            g['idle'].append(r['idle_cpu_pct'])
            g['steady'].append(r['steady_cpu_pct'])
        if r.get('peak_rss_kb'):
            g['rss'].append(r['peak_rss_kb'] / 1024)
    return agg


def fmt(x, digits=1):
    return '-' if x is None else '%.*f' % (digits, x)


def ratio_line(label, ours, ref, ref_name, target):
    if ours is None or ref is None or ref == 0:
        print('  %-34s %s' % (label, 'no figure (%s: %s, %s: %s)' % (OURS, fmt(ours), ref_name, fmt(ref))))
        return None
    r = ours / ref
    ok = r <= target
    print('  %-34s %7.1f / %7.1f ms (%s) = %5.2f   target <= %.2f   %s' % (
        label, ours, ref, ref_name, r, target, 'holds' if ok else 'DOES NOT HOLD'))
    return ok


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    results, sets, windows = load(sys.argv[1:])
    idle_window, steady_window = window_names(windows)
    agg = pooled(results)
    viewers = []
    for r in results:
        if r['viewer'] not in viewers:
            viewers.append(r['viewer'])
    floors = ('qt-hello', 'qt-step')
    peers = [v for v in viewers if v != OURS and not v.startswith('ref-') and v not in floors]

    print('\nMedians of the run (ms; CPU in % of one core; RSS in MB)')
    print('| viewer | set | launch | paused | settled | rapid | cold rapid | idle CPU %s | steady CPU %s | peak RSS '
          '| errors |' % (idle_window, steady_window))
    print('|---|---|---|---|---|---|---|---|---|---|---|')
    for v in viewers:
        for s in sets:
            g = agg.get((v, s))
            if not g:
                continue
            print('| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |' % (
                v, s, fmt(med(g['launch'])), fmt(med(g['paused'])), fmt(med(g['settled'])), fmt(med(g['rapid'])),
                fmt(med(g['cold'])), fmt(med(g['idle'])), fmt(med(g['steady'])), fmt(med(g['rss']), 0),
                len(g['errors'])))

    def figure(v, s, key):
        g = agg.get((v, s))
        return med(g[key]) if g else None

    verdicts = []
    print('\nTarget 1: paused step onto a cached picture, vantiro / ref-cached')
    for s in sets:
        verdicts.append(ratio_line(s, figure(OURS, s, 'paused'), figure('ref-cached', s, 'paused'), 'ref-cached', 2.0))
    print('\nTarget 2: rapid step, vantiro / ref-ondemand')
    for s in sets:
        verdicts.append(ratio_line(s, figure(OURS, s, 'rapid'), figure('ref-ondemand', s, 'rapid'), 'ref-ondemand',
                                   1.2))
    print('\nTarget 3: launch to the first picture')
    if 'jpg24' in sets:
        best = None
        for p in peers:
            f = figure(p, 'jpg24', 'launch')
            if f is not None and (best is None or f < best[1]):
                best = (p, f)
        if best is None:
            best = LAUNCH_ANCHORS['jpg24']
        verdicts.append(ratio_line('jpg24, against the best peer', figure(OURS, 'jpg24', 'launch'), best[1], best[0],
                                   1.0))
    if 'jpg2' in sets:
        feh = figure('feh', 'jpg2', 'launch')
        name = 'feh'
        if feh is None:
            feh, name = FEH_ANCHOR_JPG2, 'feh (anchor)'
        verdicts.append(ratio_line('jpg2, against feh', figure(OURS, 'jpg2', 'launch'), feh, name, 1.5))

    print('\nTarget 4: launch at the floor')
    if 'jpg24' in sets:
        verdicts.append(ratio_line('jpg24, against ref-ondemand', figure(OURS, 'jpg24', 'launch'),
                                   figure('ref-ondemand', 'jpg24', 'launch'), 'ref-ondemand', 1.0))
    if 'jpg2' in sets:
        verdicts.append(ratio_line('jpg2, against qt-hello', figure(OURS, 'jpg2', 'launch'),
                                   figure('qt-hello', 'jpg2', 'launch'), 'qt-hello', 1.25))
    print('\nTarget 5: uncached step right after the launch (cold run), vantiro / ref-ondemand')
    for s in [s for s in ('jpg24', 'jpg8', 'mixed') if s in sets]:
        verdicts.append(ratio_line(s, figure(OURS, s, 'cold'), figure('ref-ondemand', s, 'cold'), 'ref-ondemand',
                                   1.15))
    print('\nTarget 6: steady CPU at rest (%s), %% of one core (vantiro; the lowest other viewer)' % steady_window)
    for s in sets:
        ours = figure(OURS, s, 'steady')
        others = [(figure(v, s, 'steady'), v) for v in viewers if v != OURS and v not in floors]
        others = [o for o in others if o[0] is not None]
        if ours is None:
            print('  %-34s no figure (needs a run with paused steps)' % s)
            continue
        best = min(others) if others else (None, '-')
        ok = ours <= 0.3
        verdicts.append(ok)
        print('  %-34s %7.2f %%   %s %s %%   target <= 0.30 %%   %s' % (
            s, ours, best[1], fmt(best[0], 2), 'holds' if ok else 'DOES NOT HOLD'))

    print('\nQt\'s own floors, beside the reference (no target: what a Qt window adds to a plain X client)')
    for s in sets:
        ours, step, ref = figure(OURS, s, 'paused'), figure('qt-step', s, 'paused'), figure('ref-cached', s, 'paused')
        if step is None or ref is None:
            continue
        print('  %-6s paused step: qt-step %s ms = %s x ref-cached; vantiro %s ms = %s x qt-step' % (
            s, fmt(step), fmt(step / ref, 2), fmt(ours), fmt(ours / step, 2) if ours is not None else '-'))
    for s in sets:
        hello, ref = figure('qt-hello', s, 'launch'), figure('ref-ondemand', s, 'launch')
        if hello is not None and ref is not None:
            print('  %-6s launch: qt-hello %s ms = %s x ref-ondemand' % (s, fmt(hello), fmt(hello / ref, 2)))

    print('\nVantiro, idle and memory')
    for s in sets:
        g = agg.get((OURS, s))
        if g:
            print('  %-6s idle CPU %s %% (%s), %s %% (%s); peak RSS %s MB%s' % (
                s, fmt(med(g['idle'])), idle_window, fmt(med(g['steady'])), steady_window, fmt(med(g['rss']), 0),
                ('; errors: ' + '; '.join(sorted(set(g['errors'])))[:300]) if g['errors'] else ''))
    held = [v for v in verdicts if v is not None]
    print('\n%d of %d ratios hold' % (sum(1 for v in held if v), len(held)))


if __name__ == '__main__':
    main()
