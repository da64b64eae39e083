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

  const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

  const state = {
    level: null,        // the level shown (a number), once its data is in
    zoom: 'fit',        // 1, 2, 4, 8 or 'fit'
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
  const errors = [];

  window.addEventListener('error', (e) => errors.push(String(e.message)));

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

  // Each level's data file calls this as it loads.
  window.zarquexLevel = function (level, palette, patterns, layout) {
    const entry = loading.get(level);
    if (!entry) return;
    try {
      levels.set(level, decodeLevel(palette, patterns, layout));
      entry.resolve();
    } catch (e) {
      entry.reject(e);
    }
  };

  function optionOf(level) {
    return Array.from(levelChoice.options).find((o) => Number(o.value) === level) || null;
  }

  // A level's data comes as a script, which a page opened as a file may
  // load where it may not read the file any other way.
  function loadLevel(level) {
    if (levels.has(level)) return Promise.resolve();
    let entry = loading.get(level);
    if (!entry) {
      entry = {};
      entry.promise = new Promise((resolve, reject) => {
        entry.resolve = resolve;
        entry.reject = reject;
      });
      loading.set(level, entry);
      const script = document.createElement('script');
      script.src = optionOf(level).dataset.file;
      script.onerror = () => {
        loading.delete(level);
        entry.reject(new Error('cannot load ' + script.src));
      };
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

  function chunkOf(lv, k) {
    const key = layersKey();
    if (lv.chunksLayers !== key) {
      lv.chunks.clear();
      lv.chunksLayers = key;
    }
    let chunk = lv.chunks.get(k);
    if (!chunk) {
      chunk = drawChunk(lv, k);
      lv.chunks.set(k, chunk);
    }
    return chunk;
  }

  // Device pixels per map pixel: the zoom, or for 'fit' the largest whole
  // number that shows the map's full height (a whole fraction when even
  // one pixel each is too tall).
  function fitScale() {
    if (height >= MAP_H) return Math.floor(height / MAP_H);
    return 1 / Math.ceil(MAP_H / Math.max(1, height));
  }

  function scale() {
    return state.zoom === 'fit' ? fitScale() : state.zoom;
  }

  function clampView() {
    const z = scale();
    state.ox = Math.round(Math.min(Math.max(0, state.ox), Math.max(0, MAP_W * z - width)));
    state.oy = Math.round(Math.min(Math.max(0, state.oy), Math.max(0, MAP_H * z - height)));
  }

  let checker = null;
  function checkerPattern() {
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
      checker = ctx.createPattern(tile, 'repeat');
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
    if (!lv || width === 0 || height === 0) return;
    const z = scale();
    const mapW = Math.round(MAP_W * z);
    const mapH = Math.round(MAP_H * z);
    const shownW = Math.min(width, mapW - state.ox);
    const shownH = Math.min(height, mapH - state.oy);

    const pattern = checkerPattern();
    pattern.setTransform(new DOMMatrix([1, 0, 0, 1, -state.ox, -state.oy]));
    ctx.fillStyle = pattern;
    ctx.fillRect(0, 0, shownW, shownH);

    // Whole device pixels per map pixel: no smoothing, each pixel a square.
    ctx.imageSmoothingEnabled = z < 1;
    const side = CHUNK * z;
    const first = Math.floor(state.ox / side);
    const last = Math.min(MAP_W / CHUNK - 1, Math.floor((state.ox + shownW - 1) / side));
    for (let k = first; k <= last; k++) {
      ctx.drawImage(chunkOf(lv, k), 0, 0, CHUNK, CHUNK, Math.round(k * side) - state.ox, -state.oy,
                    Math.round(side), mapH);
    }
    drawGrid(z, 8, 'rgba(255, 255, 255, 0.3)', state.tileGrid && 8 * z >= 4, shownW, shownH);
    drawGrid(z, 32, 'rgba(255, 60, 200, 0.8)', state.blockGrid && 32 * z >= 4, shownW, shownH);

    if (firstViewMs === null) {
      firstViewMs = performance.now();
      root.dataset.firstView = String(Math.round(firstViewMs));
    }
    root.dataset.level = String(state.level);
    showReadout();
    prefetch(lv, first, last);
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

  function drawGrid(z, step, colour, shown, shownW, shownH) {
    if (!shown) return;
    ctx.fillStyle = colour;
    const side = step * z;
    for (let m = Math.ceil(state.ox / side); m * side - state.ox < shownW; m++) {
      ctx.fillRect(Math.round(m * side) - state.ox, 0, 1, shownH);
    }
    for (let m = Math.ceil(state.oy / side); m * side - state.oy < shownH; m++) {
      ctx.fillRect(0, Math.round(m * side) - state.oy, shownW, 1);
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

  function showReadout() {
    const lv = levels.get(state.level);
    if (!pointer || !lv) return;
    const z = scale();
    const x = Math.floor((state.ox + pointer.x) / z);
    const y = Math.floor((state.oy + pointer.y) / z);
    if (pointer.x < 0 || pointer.y < 0 || x < 0 || y < 0 || x >= MAP_W || y >= MAP_H) {
      readout.textContent = 'outside the map';
      return;
    }
    const t = (y >> 3) * TILE_COLUMNS + (x >> 3);
    const wa = lv.a.words[t];
    const wb = (y >> 3) < B_TILE_ROWS ? lv.b.words[t] : 0;
    const ba = lv.a.blocks[(x >> 5) * A_BLOCK_ROWS + (y >> 5)];
    const bb = (y >> 5) < B_BLOCK_ROWS ? lv.b.blocks[(x >> 5) * B_BLOCK_ROWS + (y >> 5)] : null;
    readout.textContent = 'x ' + x + ' y ' + y + '   ' + describe('A', wa, ba) + '   ' + describe('B', wb, bb);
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

  function address() {
    const z = scale();
    const parts = [
      'level=' + state.level,
      'x=' + Math.floor(state.ox / z),
      'y=' + Math.floor(state.oy / z),
      'zoom=' + state.zoom,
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

  function parseAddress(hash) {
    const found = {};
    for (const part of hash.replace(/^#/, '').split('&')) {
      const equals = part.indexOf('=');
      if (equals > 0) found[decodeURIComponent(part.slice(0, equals))] = decodeURIComponent(part.slice(equals + 1));
    }
    const number = (text) => (/^\d+$/.test(text || '') ? Number(text) : null);
    const result = {
      level: number(found.level),
      x: number(found.x),
      y: number(found.y),
      zoom: found.zoom === 'fit' ? 'fit' : ZOOMS.includes(number(found.zoom)) ? number(found.zoom) : null,
      layers: null,
      grid: null,
    };
    if ('layers' in found) result.layers = new Set(found.layers.split(',').filter((l) => LAYERS.includes(l)));
    if ('grid' in found) result.grid = new Set(found.grid.split(','));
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
    const level = a.level !== null && optionOf(a.level) ? a.level : (state.level ?? Number(levelChoice.options[0].value));
    pendingView = { x: a.x, y: a.y };
    showLevel(level, 'replace');
  }

  // ---- changing the view --------------------------------------------------

  function showLevel(level, how) {
    wanted = level;
    levelChoice.value = String(level);
    loadLevel(level).then(() => {
      if (wanted !== level) return;
      state.level = level;
      const z = scale();
      if (pendingView) {
        if (pendingView.x !== null) state.ox = pendingView.x * z;
        if (pendingView.y !== null) state.oy = pendingView.y * z;
        pendingView = null;
      }
      clampView();
      writeAddress(how);
      requestDraw();
    }, (e) => {
      readout.textContent = String(e.message);
      throw e;
    });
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

  // One step of the zoom: from 1, 2, 4, 8 and the fit, the next larger or
  // smaller value.
  function stepZoom(direction, anchor) {
    const current = scale();
    const fit = fitScale();
    const choices = ZOOMS.map((z) => ({ zoom: z, value: z }));
    if (!ZOOMS.includes(fit)) choices.push({ zoom: 'fit', value: fit });
    choices.sort((p, q) => p.value - q.value);
    const next = direction > 0 ? choices.find((c) => c.value > current)
                               : choices.slice().reverse().find((c) => c.value < current);
    if (next) setZoom(next.zoom, anchor);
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
    for (const button of zoomButtons) {
      button.setAttribute('aria-pressed', String(button.dataset.zoom === String(state.zoom)));
    }
  }

  function resize() {
    const box = view.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(box.width * ratio));
    const h = Math.max(1, Math.round(box.height * ratio));
    if (w === width && h === height) return;
    width = w;
    height = h;
    canvas.width = w;
    canvas.height = h;
    clampView();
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
    button.addEventListener('click', () => setZoom(button.dataset.zoom === 'fit' ? 'fit' : Number(button.dataset.zoom)));
  }
  document.getElementById('zoom-in').addEventListener('click', () => stepZoom(1));
  document.getElementById('zoom-out').addEventListener('click', () => stepZoom(-1));

  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLSelectElement || e.altKey || e.ctrlKey || e.metaKey) return;
    const step = e.shiftKey ? null : 64;
    switch (e.key) {
      case '+': case '=': stepZoom(1); break;
      case '-': case '_': stepZoom(-1); break;
      case 'f': setZoom('fit'); break;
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
    if (e.shiftKey || (dx === 0 && MAP_H * scale() <= height)) {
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
    if (!drag) pointer = null;
  });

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
