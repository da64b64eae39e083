// The map browser: draws a level from its patterns, palette and layout the
// way the console composes its four layers, one 512 x 512 chunk at a time
// and only the chunks in view, into a canvas of one pixel per device pixel.
'use strict';

(function () {
  const MAP_W = 16384;
  const MAP_H = 512;
  const CHUNK = 512;                  // map pixels per side of a drawn chunk
  const TILE_COLUMNS = MAP_W / 8;     // 2048
  const A_TILE_ROWS = 64;             // plane A: 16 blocks of 4 tiles
  const B_TILE_ROWS = 32;             // plane B: 8 blocks; below it, word 0
  const A_BLOCK_ROWS = 16;
  const B_BLOCK_ROWS = 8;
  const LAYOUT_BYTES = 0x7000;
  const PATTERN_BYTES = 512 * 32;
  // What the layout's words keep: pattern 0-511, flips, line 0 or 1, priority.
  const WORD_MASK = 0xB9FF;
  const PRIORITY = 0x8000;
  const ZOOMS = [1, 2, 4, 8];
  const LAYERS = ['BL', 'AL', 'BH', 'AH'];  // back to front
  const CHECKER = 8;                 // device pixels per backdrop square
  // Backdrop colours no palette can give (the console's levels are
  // multiples of 32), so a transparent pixel is never taken for the map.
  const CHECKER_LIGHT = '#cdcdcd';
  const CHECKER_DARK = '#9b9b9b';
  const OUTSIDE = '#1c1c20';
  // Below zoom 1 the view is drawn in strips this many device pixels wide.
  const STRIP = 256;
  const OVERVIEW_HEIGHT = 32;        // CSS pixels at most
  // The view's frame on the overview, in a colour no palette can give.
  const FRAME = '#ffff00';

  const root = document.documentElement;
  const view = document.getElementById('view');
  const canvas = document.getElementById('map');
  const ctx = canvas.getContext('2d', { alpha: false });
  const levelChoice = document.getElementById('level');
  const readout = document.getElementById('readout');
  const layerBoxes = Array.from(document.querySelectorAll('input.layer'));
  const tileGridBox = document.getElementById('grid-tiles');
  const blockGridBox = document.getElementById('grid-blocks');
  const zoomButtons = Array.from(document.querySelectorAll('button.zoom'));
  const zoomIn = document.getElementById('zoom-in');
  const zoomOut = document.getElementById('zoom-out');
  const message = document.getElementById('message');
  const overview = document.getElementById('overview');
  const overviewCtx = overview.getContext('2d', { alpha: false });

  const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

  const state = {
    level: null,        // the level shown (a number), once its data is in
    zoom: 'fit',        // 1, 2, 4, 8, a fraction 1/n, 'fit' or 'whole'
    ox: 0,              // device pixels of the map left and above the view
    oy: 0,
    layers: new Set(LAYERS),
    tileGrid: false,
    blockGrid: false,
  };
  let wanted = null;     // the level asked for while its data loads
  let pendingView = null;  // map x, y to show once the level is in
  let width = 0;         // the canvas in device pixels
  let height = 0;
  let drawQueued = false;
  let firstViewMs = null;
  let pointer = null;    // the pointer over the view, in device pixels
  let drag = null;
  let addressTimer = 0;
  let overviewStep = 16;   // map pixels per overview pixel, each way
  let overviewDrag = null;
  const errors = [];

  // Whatever goes wrong unforeseen is kept for the page's tests, promises
  // that nothing awaited included.
  window.addEventListener('error', (e) => {
    const file = e.filename ? ' (' + e.filename.slice(e.filename.lastIndexOf('/') + 1) + ')' : '';
    errors.push(String(e.message) + file);
  });
  window.addEventListener('unhandledrejection', (e) => {
    const reason = e.reason instanceof Error ? e.reason.message : e.reason;
    errors.push('unhandled rejection: ' + String(reason));
  });

  // ---- level data ---------------------------------------------------------

  const levels = new Map();    // level -> decoded data
  const loading = new Map();   // level -> { promise, resolve }

  function bytesOf(base64, size) {
    const text = atob(base64);
    const bytes = new Uint8Array(Math.max(size, text.length));
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;  // missing bytes read as 0, as the program reads them
  }

  function decodeLevel(paletteText, patternText, layoutText) {
    const paletteBytes = bytesOf(paletteText, 128);
    const colours = new Uint32Array(64);
    for (let i = 0; i < 64; i++) {
      const w = (paletteBytes[2 * i] << 8) | paletteBytes[2 * i + 1];
      const r = (w & 0x00E) << 4;
      const g = ((w >> 4) & 0x00E) << 4;
      const b = ((w >> 8) & 0x00E) << 4;
      colours[i] = littleEndian ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0
                                : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
    }
    const patternBytes = bytesOf(patternText, PATTERN_BYTES);
    const pixels = new Uint8Array(512 * 64);  // colour index of each pattern pixel
    for (let i = 0; i < 512 * 32; i++) {
      pixels[2 * i] = patternBytes[i] >> 4;
      pixels[2 * i + 1] = patternBytes[i] & 15;
    }
    const layout = bytesOf(layoutText, LAYOUT_BYTES);
    const plane = (definitions, blockMap, blockRows) => {
      const words = new Uint16Array(TILE_COLUMNS * blockRows * 4);
      const blocks = new Uint8Array(512 * blockRows);
      for (let column = 0; column < 512; column++) {
        for (let row = 0; row < blockRows; row++) {
          const block = layout[blockMap + blockRows * column + row];
          blocks[blockRows * column + row] = block;
          const at = definitions + 32 * block;
          for (let r = 0; r < 4; r++) {
            for (let c = 0; c < 4; c++) {
              const word = ((layout[at + 8 * r + 2 * c] << 8) | layout[at + 8 * r + 2 * c + 1]) & WORD_MASK;
              words[(4 * row + r) * TILE_COLUMNS + 4 * column + c] = word;
            }
          }
        }
      }
      return { words, blocks };
    };
    return {
      colours,
      pixels,
      a: plane(0x0000, 0x4000, A_BLOCK_ROWS),
      b: plane(0x2000, 0x6000, B_BLOCK_ROWS),
      chunks: new Map(),
      chunksLayers: '',
    };
  }

  // Each level's data file calls this as it loads. A file that names
  // another level than the one it was loaded for gives nothing: it was
  // renamed or mixed up, and its load then reports it damaged.
  window.zarquexLevel = function (level, palette, patterns, layout) {
    const entry = loading.get(level);
    const from = document.currentScript;
    if (!entry || (from && Number(from.dataset.level) !== level)) return;
    try {
      levels.set(level, decodeLevel(palette, patterns, layout));
      entry.resolve();
    } catch (e) {
      entry.reject(new Error('Level ' + level + ' cannot be shown: its data file ' + entry.file +
                             ' is damaged (' + e.message + ').'));
    }
  };

  function optionOf(level) {
    return Array.from(levelChoice.options).find((o) => Number(o.value) === level) || null;
  }

  // A level's data comes as a script, which a page opened as a file may
  // load where it may not read the file any other way. A file missing or
  // damaged rejects with the line to show; the next time the level is
  // chosen it is tried again.
  function loadLevel(level) {
    if (levels.has(level)) return Promise.resolve();
    let entry = loading.get(level);
    if (!entry) {
      entry = { file: optionOf(level).dataset.file };
      entry.promise = new Promise((resolve, reject) => {
        entry.resolve = resolve;
        entry.reject = reject;
      });
      loading.set(level, entry);
      const script = document.createElement('script');
      const settle = (problem) => {
        script.remove();
        if (loading.get(level) !== entry) return;
        loading.delete(level);
        if (!levels.has(level)) {
          entry.reject(new Error('Level ' + level + ' cannot be shown: its data file ' + entry.file + ' ' +
                                 problem + '.'));
        }
      };
      script.dataset.level = String(level);
      script.src = entry.file;
      script.onerror = () => settle('is missing or cannot be read');
      // Loaded without giving the level: cut short, or not its data.
      script.onload = () => settle('is damaged');
      document.head.appendChild(script);
    }
    return entry.promise;
  }

  // ---- drawing ------------------------------------------------------------

  function layersKey() {
    return LAYERS.filter((l) => state.layers.has(l)).join(',');
  }

  // Chunk k of the level with the layers chosen: each pixel takes the
  // frontmost tile whose colour index there is not 0, the layers stacked
  // B low, A low, B high, A high; where none has one it stays transparent.
  function drawChunk(lv, k) {
    const image = new ImageData(CHUNK, CHUNK);
    const out = new Uint32Array(image.data.buffer);
    const show = LAYERS.map((l) => state.layers.has(l));
    const { colours, pixels } = lv;
    const tile = (word, base) => {
      const pattern = (word & 0x7FF) * 64;
      const line = ((word >> 13) & 3) * 16;
      const hflip = (word & 0x800) !== 0;
      const vflip = (word & 0x1000) !== 0;
      for (let r = 0; r < 8; r++) {
        const source = pattern + 8 * (vflip ? 7 - r : r);
        const target = base + r * CHUNK;
        for (let c = 0; c < 8; c++) {
          const index = pixels[source + (hflip ? 7 - c : c)];
          if (index !== 0) out[target + c] = colours[line + index];
        }
      }
    };
    for (let v = 0; v < A_TILE_ROWS; v++) {
      for (let u = 0; u < CHUNK / 8; u++) {
        const t = v * TILE_COLUMNS + k * (CHUNK / 8) + u;
        const wa = lv.a.words[t];
        const wb = v < B_TILE_ROWS ? lv.b.words[t] : 0;
        const base = v * 8 * CHUNK + u * 8;
        const aHigh = (wa & PRIORITY) !== 0;
        const bHigh = (wb & PRIORITY) !== 0;
        if (show[0] && !bHigh) tile(wb, base);
        if (show[1] && !aHigh) tile(wa, base);
        if (show[2] && bHigh) tile(wb, base);
        if (show[3] && aHigh) tile(wa, base);
      }
    }
    const chunk = document.createElement('canvas');
    chunk.width = CHUNK;
    chunk.height = CHUNK;
    chunk.getContext('2d').putImageData(image, 0, 0);
    return chunk;
  }

  // The level's drawn chunks, all of them drawn with the layers chosen.
  function chunksOf(lv) {
    const key = layersKey();
    if (lv.chunksLayers !== key) {
      lv.chunks.clear();
      lv.chunksLayers = key;
    }
    return lv.chunks;
  }

  function chunkOf(lv, k) {
    const chunks = chunksOf(lv);
    let chunk = chunks.get(k);
    if (!chunk) {
      chunk = drawChunk(lv, k);
      chunks.set(k, chunk);
    }
    return chunk;
  }

  // Line * 16 + colour index of pixel (c, r) of the tile of `word`, or -1
  // where its index is 0.
  function tilePixel(lv, word, r, c) {
    const index = lv.pixels[(word & 0x7FF) * 64 + 8 * ((word & 0x1000) ? 7 - r : r) + ((word & 0x800) ? 7 - c : c)];
    return index === 0 ? -1 : ((word >> 13) & 3) * 16 + index;
  }

  // What map pixel (x, y) shows with the layers `show` (B low, A low,
  // B high, A high): tilePixel of the frontmost tile whose index there is
  // not 0, or -1 where none has one. The stacking of drawChunk, one pixel
  // at a time.
  function colourAt(lv, show, x, y) {
    const t = (y >> 3) * TILE_COLUMNS + (x >> 3);
    const wa = lv.a.words[t];
    const wb = (y >> 3) < B_TILE_ROWS ? lv.b.words[t] : 0;
    const aHigh = (wa & PRIORITY) !== 0;
    const bHigh = (wb & PRIORITY) !== 0;
    const r = y & 7;
    const c = x & 7;
    let found = -1;
    if (show[3] && aHigh) found = tilePixel(lv, wa, r, c);
    if (found < 0 && show[2] && bHigh) found = tilePixel(lv, wb, r, c);
    if (found < 0 && show[1] && !aHigh) found = tilePixel(lv, wa, r, c);
    if (found < 0 && show[0] && !bHigh) found = tilePixel(lv, wb, r, c);
    return found;
  }

  // A canvas of w x h pixels of which pixel (i, j) shows map pixel
  // (n * (i0 + i), n * j) with the layers `show`, transparent where none
  // has one: one map pixel for each, never a blend, so colours stay exact.
  function sampled(lv, show, n, i0, w, h) {
    const image = new ImageData(w, h);
    const out = new Uint32Array(image.data.buffer);
    for (let j = 0; j < h; j++) {
      for (let i = 0; i < w; i++) {
        const index = colourAt(lv, show, n * (i0 + i), n * j);
        if (index >= 0) out[j * w + i] = lv.colours[index];
      }
    }
    const strip = document.createElement('canvas');
    strip.width = w;
    strip.height = h;
    strip.getContext('2d').putImageData(image, 0, 0);
    return strip;
  }

  // Strip k of the level at zoom 1/n: device columns STRIP * k on.
  function stripOf(lv, n, k) {
    const chunks = chunksOf(lv);
    const key = n + '/' + k;
    let strip = chunks.get(key);
    if (!strip) {
      const w = Math.min(STRIP, Math.ceil(MAP_W / n) - STRIP * k);
      strip = sampled(lv, LAYERS.map((l) => state.layers.has(l)), n, STRIP * k, w, Math.ceil(MAP_H / n));
      chunks.set(key, strip);
    }
    return strip;
  }

  // Device pixels per map pixel: the zoom, or for 'fit' the largest whole
  // number that shows the map's full height (a whole fraction when even
  // one pixel each is too tall), for 'whole' the largest whole fraction
  // that shows its full width. No zoom shows less than the whole width.
  function fitScale() {
    if (height >= MAP_H) return Math.floor(height / MAP_H);
    return 1 / Math.ceil(MAP_H / Math.max(1, height));
  }

  function wholeScale() {
    return 1 / Math.ceil(MAP_W / Math.max(1, width));
  }

  function scale() {
    if (state.zoom === 'fit') return fitScale();
    if (state.zoom === 'whole') return wholeScale();
    return Math.max(state.zoom, wholeScale());
  }

  // Below zoom 1, at 1/n, device pixel s shows map pixel n * s, the one at
  // its top left; the map pixels shown stay the same ones as the view pans.
  const divisorOf = (z) => Math.round(1 / z);
  const extentOf = (size, z) => (z >= 1 ? size * z : Math.ceil(size / divisorOf(z)));
  const mapOf = (device, z) => (z >= 1 ? Math.floor(device / z) : device * divisorOf(z));
  const deviceOf = (map, z) => (z >= 1 ? map * z : Math.floor(map / divisorOf(z)));

  function clampView() {
    const z = scale();
    state.ox = Math.round(Math.min(Math.max(0, state.ox), Math.max(0, extentOf(MAP_W, z) - width)));
    state.oy = Math.round(Math.min(Math.max(0, state.oy), Math.max(0, extentOf(MAP_H, z) - height)));
  }

  const checkers = new Map();  // context -> its backdrop pattern
  function checkerPattern(context) {
    let checker = checkers.get(context);
    if (!checker) {
      const tile = document.createElement('canvas');
      tile.width = 2 * CHECKER;
      tile.height = 2 * CHECKER;
      const t = tile.getContext('2d');
      t.fillStyle = CHECKER_LIGHT;
      t.fillRect(0, 0, 2 * CHECKER, 2 * CHECKER);
      t.fillStyle = CHECKER_DARK;
      t.fillRect(CHECKER, 0, CHECKER, CHECKER);
      t.fillRect(0, CHECKER, CHECKER, CHECKER);
      checker = context.createPattern(tile, 'repeat');
      checkers.set(context, checker);
    }
    return checker;
  }

  function requestDraw() {
    if (drawQueued) return;
    drawQueued = true;
    requestAnimationFrame(() => {
      drawQueued = false;
      draw();
    });
  }

  const drawTimes = [];  // milliseconds of the latest draws, for the benchmark

  function draw() {
    const start = performance.now();
    paint();
    if (levels.has(state.level)) {
      drawTimes.push(performance.now() - start);
      if (drawTimes.length > 100) drawTimes.shift();
    }
  }

  function paint() {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = OUTSIDE;
    ctx.fillRect(0, 0, width, height);
    const lv = levels.get(state.level);
    if (!lv || width === 0 || height === 0) {
      paintOverview(null, 0, 0);
      return;
    }
    const z = scale();
    const mapW = extentOf(MAP_W, z);
    const mapH = extentOf(MAP_H, z);
    const shownW = Math.min(width, mapW - state.ox);
    const shownH = Math.min(height, mapH - state.oy);

    const pattern = checkerPattern(ctx);
    pattern.setTransform(new DOMMatrix([1, 0, 0, 1, -state.ox, -state.oy]));
    ctx.fillStyle = pattern;
    ctx.fillRect(0, 0, shownW, shownH);

    // Whole device pixels per map pixel, or below 1 one map pixel each:
    // never smoothed, so each colour shown is one of the map's.
    ctx.imageSmoothingEnabled = false;
    if (z >= 1) {
      const side = CHUNK * z;
      const first = Math.floor(state.ox / side);
      const last = Math.min(MAP_W / CHUNK - 1, Math.floor((state.ox + shownW - 1) / side));
      for (let k = first; k <= last; k++) {
        ctx.drawImage(chunkOf(lv, k), 0, 0, CHUNK, CHUNK, k * side - state.ox, -state.oy, side, mapH);
      }
      prefetch(lv, first, last);
    } else {
      const n = divisorOf(z);
      const last = Math.floor((state.ox + shownW - 1) / STRIP);
      for (let k = Math.floor(state.ox / STRIP); k <= last; k++) {
        ctx.drawImage(stripOf(lv, n, k), STRIP * k - state.ox, -state.oy);
      }
    }
    drawGrid(z, 8, 'rgba(255, 255, 255, 0.3)', state.tileGrid && 8 * z >= 4, shownW, shownH);
    drawGrid(z, 32, 'rgba(255, 60, 200, 0.8)', state.blockGrid && 32 * z >= 4, shownW, shownH);
    paintOverview(lv, shownW, shownH);

    if (firstViewMs === null) {
      firstViewMs = performance.now();
      root.dataset.firstView = String(Math.round(firstViewMs));
    }
    root.dataset.level = String(state.level);
    showReadout();
  }

  // The whole level with all four layers, one map pixel of each
  // overviewStep square, and on it the frame of the map pixels in view.
  function paintOverview(lv, shownW, shownH) {
    const o = overviewCtx;
    o.fillStyle = OUTSIDE;
    o.fillRect(0, 0, overview.width, overview.height);
    if (!lv || overview.width === 0) return;
    const n = overviewStep;
    if (!lv.overview || lv.overview.n !== n) {
      const strip = sampled(lv, [true, true, true, true], n, 0, overview.width, overview.height);
      lv.overview = { n, strip };
    }
    const pattern = checkerPattern(o);
    pattern.setTransform(new DOMMatrix([1, 0, 0, 1, 0, 0]));
    o.fillStyle = pattern;
    o.fillRect(0, 0, overview.width, overview.height);
    o.drawImage(lv.overview.strip, 0, 0);
    const z = scale();
    const left = Math.floor(mapOf(state.ox, z) / n);
    const right = Math.floor(Math.min(MAP_W - 1, mapOf(state.ox + shownW - 1, z)) / n);
    const top = Math.floor(mapOf(state.oy, z) / n);
    const bottom = Math.floor(Math.min(MAP_H - 1, mapOf(state.oy + shownH - 1, z)) / n);
    o.fillStyle = FRAME;
    o.fillRect(left, top, right - left + 1, 1);
    o.fillRect(left, bottom, right - left + 1, 1);
    o.fillRect(left, top, 1, bottom - top + 1);
    o.fillRect(right, top, 1, bottom - top + 1);
  }

  // The chunks just outside the view, drawn while nothing else happens, so
  // that panning onto them costs only their copy.
  let prefetchTimer = 0;
  function prefetch(lv, first, last) {
    clearTimeout(prefetchTimer);
    prefetchTimer = setTimeout(() => {
      if (levels.get(state.level) !== lv || lv.chunksLayers !== layersKey()) return;
      for (const k of [last + 1, first - 1, last + 2, first - 2]) {
        if (k >= 0 && k < MAP_W / CHUNK && !lv.chunks.has(k)) {
          chunkOf(lv, k);
          prefetch(lv, first, last);
          return;
        }
      }
    }, 30);
  }

  // A line at the first device pixel of every step-th map pixel.
  function drawGrid(z, step, colour, shown, shownW, shownH) {
    if (!shown) return;
    ctx.fillStyle = colour;
    const at = (m) => (z >= 1 ? m * step * z : Math.ceil((m * step) / divisorOf(z)));
    for (let m = Math.floor(mapOf(state.ox, z) / step); at(m) - state.ox < shownW; m++) {
      if (at(m) >= state.ox) ctx.fillRect(at(m) - state.ox, 0, 1, shownH);
    }
    for (let m = Math.floor(mapOf(state.oy, z) / step); at(m) - state.oy < shownH; m++) {
      if (at(m) >= state.oy) ctx.fillRect(0, at(m) - state.oy, shownW, 1);
    }
  }

  // ---- pointer readout ----------------------------------------------------

  const hex = (n, digits) => '0x' + n.toString(16).toUpperCase().padStart(digits, '0');

  function describe(name, word, block) {
    const flips = ((word & 0x800) ? 'H' : '') + ((word & 0x1000) ? 'V' : '');
    return name + ': tile ' + hex(word & 0x7FF, 3) + ' line ' + ((word >> 13) & 3) +
      (flips ? ' flip ' + flips : ' no flip') + ((word & PRIORITY) ? ' high' : ' low') +
      ' block ' + (block === null ? 'none' : hex(block, 2));
  }

  // The colour the layers shown give there, as the palette holds it.
  function describeColour(lv, x, y) {
    const index = colourAt(lv, LAYERS.map((l) => state.layers.has(l)), x, y);
    if (index < 0) return 'transparent';
    const rgb = new Uint8Array(lv.colours.buffer, 4 * index, 3);  // bytes R, G, B, A
    return 'line ' + (index >> 4) + ' index ' + (index & 15) + ' #' +
      Array.from(rgb, (v) => v.toString(16).toUpperCase().padStart(2, '0')).join('');
  }

  function showReadout() {
    const lv = levels.get(state.level);
    if (!pointer || !lv) {
      readout.hidden = true;
      return;
    }
    const z = scale();
    const x = mapOf(state.ox + pointer.x, z);
    const y = mapOf(state.oy + pointer.y, z);
    if (pointer.x < 0 || pointer.y < 0 || x < 0 || y < 0 || x >= MAP_W || y >= MAP_H) {
      readout.textContent = 'outside the map';
    } else {
      const t = (y >> 3) * TILE_COLUMNS + (x >> 3);
      const wa = lv.a.words[t];
      const wb = (y >> 3) < B_TILE_ROWS ? lv.b.words[t] : 0;
      const ba = lv.a.blocks[(x >> 5) * A_BLOCK_ROWS + (y >> 5)];
      const bb = (y >> 5) < B_BLOCK_ROWS ? lv.b.blocks[(x >> 5) * B_BLOCK_ROWS + (y >> 5)] : null;
      readout.textContent = 'x ' + x + ' y ' + y + '   ' + describeColour(lv, x, y) + '   ' +
        describe('A', wa, ba) + '   ' + describe('B', wb, bb);
    }
    readout.hidden = false;
    // Never over the pixel pointed at.
    const ratio = window.devicePixelRatio || 1;
    readout.classList.toggle('top', pointer.y >= height - 2 * readout.offsetHeight * ratio);
  }

  // The pointer in the canvas's device pixels; the canvas is laid out on
  // whole device pixels, where its box may say a fraction.
  function pointerAt(e) {
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    return {
      x: Math.floor(e.clientX * ratio - Math.round(box.left * ratio)),
      y: Math.floor(e.clientY * ratio - Math.round(box.top * ratio)),
    };
  }

  // ---- the address --------------------------------------------------------

  const zoomText = (zoom) => (typeof zoom === 'number' && zoom < 1 ? '1/' + divisorOf(zoom) : String(zoom));

  function address() {
    const z = scale();
    const parts = [
      'level=' + state.level,
      'x=' + mapOf(state.ox, z),
      'y=' + mapOf(state.oy, z),
      'zoom=' + zoomText(state.zoom),
      'layers=' + layersKey(),
    ];
    const grids = [];
    if (state.tileGrid) grids.push('tiles');
    if (state.blockGrid) grids.push('blocks');
    if (grids.length) parts.push('grid=' + grids.join(','));
    return '#' + parts.join('&');
  }

  // A new level is a new history entry, so that Back steps through the
  // levels seen; a view moved within a level replaces its entry. Moves
  // come often, and browsers refuse floods of history calls: those wait
  // for a pause.
  function writeAddress(how) {
    if (state.level === null) return;
    clearTimeout(addressTimer);
    addressTimer = 0;
    const write = () => {
      addressTimer = 0;
      const next = address();
      if (next === location.hash) return;
      if (how === 'push') history.pushState(null, '', next);
      else history.replaceState(null, '', next);
    };
    if (how === 'later') addressTimer = setTimeout(write, 250);
    else write();
  }

  function parseZoom(text) {
    if (text === 'fit' || text === 'whole') return text;
    if (/^\d+$/.test(text) && ZOOMS.includes(Number(text))) return Number(text);
    const fraction = /^1\/(\d+)$/.exec(text);
    if (fraction && Number(fraction[1]) >= 2 && Number(fraction[1]) <= MAP_W) return 1 / Number(fraction[1]);
    return null;
  }

  // The parts of an address; one that cannot be read, its escapes broken
  // included, is left out and so keeps its value.
  function parseAddress(hash) {
    const decoded = (text) => {
      try {
        return decodeURIComponent(text);
      } catch (e) {
        return null;
      }
    };
    const found = new Map();
    for (const part of hash.replace(/^#/, '').split('&')) {
      const equals = part.indexOf('=');
      const key = equals > 0 ? decoded(part.slice(0, equals)) : null;
      const value = equals > 0 ? decoded(part.slice(equals + 1)) : null;
      if (key !== null && value !== null) found.set(key, value);
    }
    const text = (key) => (found.has(key) ? found.get(key) : '');
    const number = (key) => (/^\d+$/.test(text(key)) ? Number(text(key)) : null);
    const result = {
      level: number('level'),
      x: number('x'),
      y: number('y'),
      zoom: parseZoom(text('zoom')),
      layers: null,
      grid: null,
    };
    if (found.has('layers')) result.layers = new Set(text('layers').split(',').filter((l) => LAYERS.includes(l)));
    if (found.has('grid')) result.grid = new Set(text('grid').split(','));
    return result;
  }

  // Shows the view an address names; what it leaves out keeps its value,
  // and a level the page does not have gives the first one.
  function applyAddress() {
    const a = parseAddress(location.hash);
    if (a.zoom !== null) state.zoom = a.zoom;
    if (a.layers) state.layers = a.layers;
    if (a.grid) {
      state.tileGrid = a.grid.has('tiles');
      state.blockGrid = a.grid.has('blocks');
    } else if (a.level !== null) {
      state.tileGrid = false;
      state.blockGrid = false;
    }
    syncControls();
    if (levelChoice.options.length === 0) {
      showMessage('This page lists no level.');
      return;
    }
    const level = a.level !== null && optionOf(a.level) ? a.level : (state.level ?? Number(levelChoice.options[0].value));
    pendingView = { x: a.x, y: a.y };
    showLevel(level, 'replace');
  }

  // ---- changing the view --------------------------------------------------

  function showMessage(text) {
    message.textContent = text;
    message.hidden = !text;
  }

  // A level whose data cannot be loaded is shown as its line alone, in
  // the view the address asked for; the other levels stay as they were.
  function showLevel(level, how) {
    wanted = level;
    levelChoice.value = String(level);
    const shown = (problem) => {
      if (wanted !== level) return;
      showMessage(problem);
      state.level = level;
      const z = scale();
      if (pendingView) {
        if (pendingView.x !== null) state.ox = deviceOf(pendingView.x, z);
        if (pendingView.y !== null) state.oy = deviceOf(pendingView.y, z);
        pendingView = null;
      }
      clampView();
      writeAddress(how);
      requestDraw();
    };
    loadLevel(level).then(() => shown(''), (e) => shown(e.message));
  }

  function setZoom(zoom, anchor) {
    const before = scale();
    const at = anchor || { x: width / 2, y: height / 2 };
    const mapX = (state.ox + at.x) / before;
    const mapY = (state.oy + at.y) / before;
    state.zoom = zoom;
    const after = scale();
    state.ox = mapX * after - at.x;
    state.oy = mapY * after - at.y;
    clampView();
    syncControls();
    writeAddress('replace');
    requestDraw();
  }

  // One step of the zoom: from 1, 2, 4, 8, their halves below 1 down to
  // the whole width, and the fit, the next larger or smaller value; null
  // where there is none.
  function nextZoom(direction) {
    const current = scale();
    const whole = wholeScale();
    const choices = ZOOMS.map((z) => ({ zoom: z, value: z }));
    for (let n = 2; 1 / n > whole; n *= 2) choices.push({ zoom: 1 / n, value: 1 / n });
    if (whole < 1) choices.push({ zoom: 'whole', value: whole });
    const fit = fitScale();
    if (!choices.some((c) => c.value === fit)) choices.push({ zoom: 'fit', value: fit });
    choices.sort((p, q) => p.value - q.value);
    const next = direction > 0 ? choices.find((c) => c.value > current)
                               : choices.slice().reverse().find((c) => c.value < current);
    return next ? next.zoom : null;
  }

  function stepZoom(direction, anchor) {
    const next = nextZoom(direction);
    if (next !== null) setZoom(next, anchor);
  }

  function panBy(dx, dy, how) {
    state.ox += dx;
    state.oy += dy;
    clampView();
    writeAddress(how || 'later');
    requestDraw();
  }

  function syncControls() {
    for (const box of layerBoxes) box.checked = state.layers.has(box.dataset.layer);
    tileGridBox.checked = state.tileGrid;
    blockGridBox.checked = state.blockGrid;
    // A button that would change nothing is disabled.
    for (const button of zoomButtons) {
      const chosen = button.dataset.zoom === zoomText(state.zoom);
      button.setAttribute('aria-pressed', String(chosen));
      button.disabled = chosen;
    }
    zoomIn.disabled = nextZoom(1) === null;
    zoomOut.disabled = nextZoom(-1) === null;
  }

  // The overview's scale: the level's whole width in the window, at most
  // OVERVIEW_HEIGHT high, whole map pixels to an overview pixel.
  function sizeOverview(ratio) {
    const room = Math.max(1, Math.round((view.clientWidth - 16) * ratio));
    const n = Math.max(Math.ceil(MAP_W / room), Math.ceil(MAP_H / (OVERVIEW_HEIGHT * ratio)));
    if (n === overviewStep && overview.width > 0) return;
    overviewStep = n;
    overview.width = Math.ceil(MAP_W / n);
    overview.height = Math.ceil(MAP_H / n);
    overview.style.width = overview.width / ratio + 'px';
    overview.style.height = overview.height / ratio + 'px';
  }

  function resize() {
    const ratio = window.devicePixelRatio || 1;
    sizeOverview(ratio);
    const box = view.getBoundingClientRect();
    const w = Math.max(1, Math.round(box.width * ratio));
    const h = Math.max(1, Math.round(box.height * ratio));
    if (w === width && h === height) return;
    width = w;
    height = h;
    canvas.width = w;
    canvas.height = h;
    clampView();
    syncControls();
    draw();  // at once: a resized canvas is blank until drawn
    writeAddress('later');
  }

  // ---- input --------------------------------------------------------------

  levelChoice.addEventListener('change', () => {
    pendingView = null;
    showLevel(Number(levelChoice.value), 'push');
  });
  for (const box of layerBoxes) {
    box.addEventListener('change', () => {
      if (box.checked) state.layers.add(box.dataset.layer);
      else state.layers.delete(box.dataset.layer);
      writeAddress('replace');
      requestDraw();
    });
  }
  tileGridBox.addEventListener('change', () => {
    state.tileGrid = tileGridBox.checked;
    writeAddress('replace');
    requestDraw();
  });
  blockGridBox.addEventListener('change', () => {
    state.blockGrid = blockGridBox.checked;
    writeAddress('replace');
    requestDraw();
  });
  for (const button of zoomButtons) {
    button.addEventListener('click', () => setZoom(parseZoom(button.dataset.zoom)));
  }
  zoomIn.addEventListener('click', () => stepZoom(1));
  zoomOut.addEventListener('click', () => stepZoom(-1));

  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLSelectElement || e.altKey || e.ctrlKey || e.metaKey) return;
    const step = e.shiftKey ? null : 64;
    switch (e.key) {
      case '+': case '=': stepZoom(1); break;
      case '-': case '_': stepZoom(-1); break;
      case 'f': setZoom('fit'); break;
      case 'w': setZoom('whole'); break;
      case 'ArrowLeft': panBy(-(step || width / 2), 0); break;
      case 'ArrowRight': panBy(step || width / 2, 0); break;
      case 'ArrowUp': panBy(0, -(step || height / 2)); break;
      case 'ArrowDown': panBy(0, step || height / 2); break;
      default: return;
    }
    e.preventDefault();
  });

  let wheelZoom = 0;  // a trackpad pinch comes in small steps
  view.addEventListener('wheel', (e) => {
    e.preventDefault();
    const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? height : 1;
    if (e.ctrlKey) {
      wheelZoom += e.deltaY * unit;
      if (Math.abs(wheelZoom) >= 40) {
        stepZoom(wheelZoom < 0 ? 1 : -1, pointerAt(e));
        wheelZoom = 0;
      }
      return;
    }
    let dx = e.deltaX * unit;
    let dy = e.deltaY * unit;
    // A map no taller than the view scrolls sideways with a plain wheel.
    if (e.shiftKey || (dx === 0 && extentOf(MAP_H, scale()) <= height)) {
      dx = dx || dy;
      dy = 0;
    }
    panBy(Math.round(dx), Math.round(dy));
  }, { passive: false });

  view.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    view.focus({ preventScroll: true });
    drag = { id: e.pointerId, x: e.clientX, y: e.clientY, ox: state.ox, oy: state.oy };
    view.setPointerCapture(e.pointerId);
    view.classList.add('dragging');
  });
  view.addEventListener('pointermove', (e) => {
    pointer = pointerAt(e);
    if (drag && drag.id === e.pointerId) {
      const ratio = window.devicePixelRatio || 1;
      state.ox = drag.ox - (e.clientX - drag.x) * ratio;
      state.oy = drag.oy - (e.clientY - drag.y) * ratio;
      clampView();
      writeAddress('later');
      requestDraw();
    } else {
      showReadout();
    }
  });
  const endDrag = (e) => {
    if (!drag || drag.id !== e.pointerId) return;
    drag = null;
    view.classList.remove('dragging');
    writeAddress('replace');
  };
  view.addEventListener('pointerup', endDrag);
  view.addEventListener('pointercancel', endDrag);
  view.addEventListener('pointerleave', () => {
    if (drag) return;
    pointer = null;
    showReadout();
  });

  // On the overview, the view follows the pointer while it is held down:
  // the map pixel under it goes to the view's middle.
  function goToOverview(e) {
    if (!levels.has(state.level)) return;
    const box = overview.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const i = Math.min(overview.width - 1, Math.max(0, Math.floor((e.clientX - box.left) * ratio)));
    const j = Math.min(overview.height - 1, Math.max(0, Math.floor((e.clientY - box.top) * ratio)));
    const z = scale();
    state.ox = deviceOf(i * overviewStep, z) - Math.floor(width / 2);
    state.oy = deviceOf(j * overviewStep, z) - Math.floor(height / 2);
    clampView();
    writeAddress('later');
    requestDraw();
  }
  overview.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    overviewDrag = e.pointerId;
    overview.setPointerCapture(e.pointerId);
    goToOverview(e);
  });
  overview.addEventListener('pointermove', (e) => {
    if (overviewDrag === e.pointerId) goToOverview(e);
  });
  const endOverviewDrag = (e) => {
    if (overviewDrag !== e.pointerId) return;
    overviewDrag = null;
    writeAddress('replace');
  };
  overview.addEventListener('pointerup', endOverviewDrag);
  overview.addEventListener('pointercancel', endOverviewDrag);

  window.addEventListener('popstate', applyAddress);
  window.addEventListener('hashchange', applyAddress);
  if (typeof ResizeObserver === 'function') new ResizeObserver(resize).observe(view);
  window.addEventListener('resize', resize);

  // For the page's tests and its benchmark: whether what is asked is drawn.
  window.zarquexViewer = {
    idle: () => !drawQueued && addressTimer === 0 && state.level !== null && state.level === wanted,
    firstViewMs: () => firstViewMs,
    drawTimes: () => drawTimes.slice(),
    errors: () => errors.slice(),
  };

  resize();
  applyAddress();
})();
