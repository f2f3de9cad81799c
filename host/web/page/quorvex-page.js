// The page around the program: the canvas it draws on, the keys, pastes and
// the mouse it reads, the speaker, and the folder that is its only drive
// (kept in the browser file by file, quorvex-folder.js, with Open file,
// Download, Delete and Save screen as PNG). The program itself runs in a
// worker (quorvex.js); the functions it calls here are those of `page`
// below. After one visit the page starts without its server too
// (quorvex-sw.js).
'use strict';

(() => {
  // The folder, mounted before the program starts; it is drive C:.
  const FOLDER = '/quorvex';
  // A file opened is read in parts of this size, its first bytes first.
  const HEAD_BYTES = 128;
  const PART_BYTES = 1 << 20;
  // How long a message of the status line stays.
  const STATUS_MS = 10000;
  const $ = (id) => document.getElementById(id);
  const bar = $('bar');
  const screen = $('screen');
  const canvas = $('canvas');

  // What the tests and the benchmark read (window.quorvexTest).
  const test = {
    presents: 0,
    lastPresentMs: 0,
    firstPresents: [],  // { ms, width, height } of the first frames
    // The time of each keystroke sent, and from it to the frame that first
    // shows the program's answer (for the benchmark, which moves no mouse:
    // a frame answers the keystrokes among the inputs the program had been
    // handed): to the canvas written (keyToDrawMs) and to the end of the
    // rendering of the browser's frame that shows it (keyToFrameMs).
    keysSent: [],
    keyToDrawMs: [],
    keyToFrameMs: [],
    tones: [],
    outputSize: null,  // the screen's size as the program was last told it
    ended: null,
    stopped: null,
    persisted: null,  // what the browser answered to the request for persistent storage
    imports: [],      // { name, size, read }: the bytes read of each file opened
    waiting: new Map(),
    nextReport: 1,
  };

  let statusTimer = 0;
  const setStatus = (text, { stays = false } = {}) => {
    $('status').textContent = text;
    $('status').title = text;
    clearTimeout(statusTimer);
    if (!stays) {
      statusTimer = setTimeout(() => {
        $('status').textContent = '';
      }, STATUS_MS);
    }
  };

  // Served without the two headers, the browser gives the page no shared
  // memory and the program cannot start: the page says what is missing.
  if (typeof SharedArrayBuffer === 'undefined' || window.crossOriginIsolated === false) {
    $('needs').hidden = false;
    bar.querySelectorAll('button, select').forEach((control) => {
      control.disabled = true;
    });
    window.quorvexTest = { state: test, needsHeaders: true };
    return;
  }

  // What is drawn on: the canvas's OffscreenCanvas where the browser has one.
  // Its frames go to the compositor without the page's own painting and cost
  // less CPU (about a third less of the tab's while the cursor blinks on a
  // screen that waits for a key). The element keeps the focus, keys and mouse.
  const offscreen = Boolean(canvas.transferControlToOffscreen);
  const surface = offscreen ? canvas.transferControlToOffscreen() : canvas;
  const context = surface.getContext('2d', { alpha: false });
  // The picture at its own size (the monitor's shape), as the program last
  // drew it; the canvas shows it scaled.
  const picture = document.createElement('canvas');
  const pictureContext = picture.getContext('2d');

  let module = null;
  let folder = null;
  let running = false;
  let outputSize = null;  // the screen's size in device pixels
  let shownRect = null;   // where the picture shows on the screen, in device pixels
  // Whether the canvas is the picture itself (see placeCanvas); otherwise it
  // covers the screen, a pixel for each device pixel.
  let canvasIsPicture = false;
  let canvasPlace = '';
  // Input given to the program since it last wrote a file: leaving asks first.
  let unsaved = false;
  let importing = false;  // the page itself writes a file into the folder

  // --- Drawing ------------------------------------------------------------

  // The canvas can be the picture at its own size, scaled by the compositor
  // without smoothing (image-rendering: pixelated), when that is exact: a
  // whole number of device pixels to the CSS pixel, the picture at a whole
  // factor, and a place whose edges in CSS pixels are exact in the browser's
  // layout (64ths of a pixel). A blink of the cursor then changes a cell of a
  // canvas of the picture's size, not of a canvas of the whole screen, which
  // the browser copies and composites whole every frame. Otherwise (a ratio
  // such as 1.25, a picture shrunk to fit) the canvas covers the screen in
  // device pixels and the page scales the picture on it.
  function pictureFits(rect) {
    const ratio = window.devicePixelRatio;
    return Number.isInteger(ratio) && rect.width >= picture.width &&
      [rect.x, rect.y, rect.width, rect.height].every((v) => Number.isInteger((v * 64) / ratio));
  }

  // The canvas's size and place for the picture shown at `rect`.
  function placeCanvas(rect) {
    canvasIsPicture = pictureFits(rect);
    const size = canvasIsPicture ? picture : outputSize;
    if (surface.width !== size.width || surface.height !== size.height) {
      surface.width = size.width;
      surface.height = size.height;
    }
    const ratio = window.devicePixelRatio;
    const place = canvasIsPicture
      ? [rect.x, rect.y, rect.width, rect.height].map((v) => `${v / ratio}px`) : ['0', '0', '', ''];
    if (place.join() !== canvasPlace) {
      canvasPlace = place.join();
      [canvas.style.left, canvas.style.top, canvas.style.width, canvas.style.height] = place;
    }
  }

  // The canvas drawn anew: the picture itself, or black around the picture
  // scaled (and smoothed only where it is shrunk below its own size).
  function drawWhole(rect) {
    placeCanvas(rect);
    if (canvasIsPicture) {
      context.drawImage(picture, 0, 0);
      return;
    }
    context.fillStyle = '#000';
    context.fillRect(0, 0, surface.width, surface.height);
    context.imageSmoothingEnabled = rect.width < picture.width;
    context.drawImage(picture, 0, 0, picture.width, picture.height, rect.x, rect.y, rect.width,
      rect.height);
  }

  // A part of the picture (`pixels`, RGBA) put on the canvas at the whole
  // factor of the picture shown: each pixel a block of factor x factor, and
  // no copy of the whole picture, which a drawImage from it would make after
  // every change.
  function drawPart(pixels, part) {
    if (canvasIsPicture) {
      context.putImageData(new ImageData(pixels, part.width, part.height), part.x, part.y);
      return;
    }
    const factor = shownRect.height / picture.height;
    const scaled = new ImageData(part.width * factor, part.height * factor);
    const from = new Uint32Array(pixels.buffer, pixels.byteOffset, part.width * part.height);
    const to = new Uint32Array(scaled.data.buffer);
    const row = part.width * factor;
    for (let line = 0; line < part.height; line += 1) {
      const start = line * factor * row;
      for (let column = 0; column < part.width; column += 1) {
        to.fill(from[line * part.width + column], start + column * factor,
          start + (column + 1) * factor);
      }
      for (let copy = 1; copy < factor; copy += 1) {
        to.copyWithin(start + copy * row, start, start + row);
      }
    }
    context.putImageData(scaled, shownRect.x + part.x * factor, shownRect.y + part.y * factor);
  }

  // Calls `done(now)` once the browser has rendered the frame that holds
  // what was drawn so far: after the next animation frame's rendering (a
  // task queued from the animation frame runs after it).
  function afterFrameShown(done) {
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done(performance.now());
      channel.port2.postMessage(null);
    });
  }

  // The keys whose answer has been drawn (the count of test.keysSent).
  let keysDrawn = 0;

  function timeKeys(handedOver, now) {
    const answered = Math.min(handedOver, test.keysSent.length);
    if (answered <= keysDrawn) {
      return;
    }
    const first = keysDrawn;
    keysDrawn = answered;
    for (let i = first; i < answered; i += 1) {
      test.keyToDrawMs[i] = now - test.keysSent[i];
    }
    afterFrameShown((shown) => {
      for (let i = first; i < answered; i += 1) {
        test.keyToFrameMs[i] = shown - test.keysSent[i];
      }
    });
  }

  // --- What the program calls ---------------------------------------------

  // The speaker through Web Audio, once a key or click has let the page
  // sound: a square wave for each tone, on a context that runs only while a
  // tone sounds (a running context costs the browser CPU even when silent).
  let tone = null;
  let audio = null;

  function startTone(frequency) {
    const { context: sound } = audio;
    if (sound.state !== 'running') {
      sound.resume();
    }
    const oscillator = sound.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = frequency;
    const gain = sound.createGain();
    gain.gain.value = 0.12;
    oscillator.connect(gain);
    gain.connect(sound.destination);
    oscillator.start();
    oscillator.onended = () => {
      oscillator.disconnect();
      gain.disconnect();
      if (!tone && audio.context.state === 'running') {
        audio.context.suspend();
      }
    };
    return { oscillator, audioStart: sound.currentTime };
  }

  const page = {
    // The part [x0, x1) x [y0, y1) of the picture (width x height, RGBA at
    // `address` in the program's memory) that changed, the picture to show
    // at rect (x, y, w, h) of the canvas; `whole`: the canvas drawn anew.
    present(address, width, height, x0, y0, x1, y1, x, y, w, h, whole, handedOver) {
      // Image data cannot be made from shared memory: the part is copied out.
      const partWidth = x1 - x0;
      const part = new Uint8ClampedArray(partWidth * (y1 - y0) * 4);
      for (let line = y0; line < y1; line += 1) {
        const from = address + (line * width + x0) * 4;
        part.set(module.HEAPU8.subarray(from, from + partWidth * 4), (line - y0) * partWidth * 4);
      }
      module._web_frame_taken();
      if (picture.width !== width || picture.height !== height) {
        picture.width = width;
        picture.height = height;
      }
      pictureContext.putImageData(new ImageData(part, partWidth, y1 - y0), x0, y0);
      shownRect = { x, y, width: w, height: h };
      if (whole !== 0 || (!canvasIsPicture && w < width)) {
        drawWhole(shownRect);
      } else {
        drawPart(part, { x: x0, y: y0, width: partWidth, height: y1 - y0 });
      }
      const now = performance.now();
      test.presents += 1;
      test.lastPresentMs = now;
      if (test.firstPresents.length < 20) {
        test.firstPresents.push({ ms: now, width, height });
      }
      timeKeys(handedOver, now);
    },

    // The speaker on at frequency, or off, at `ms` on the program's clock:
    // the tone lasts exactly as long on the audio clock.
    speaker(on, frequency, ms) {
      if (on) {
        if (!tone) {
          tone = { startMs: ms, frequency, sound: audio ? startTone(frequency) : null };
        }
        tone.frequency = frequency;
        if (tone.sound) {
          tone.sound.oscillator.frequency.setValueAtTime(frequency, audio.context.currentTime);
        }
        return;
      }
      if (!tone) {
        return;
      }
      test.tones.push({ frequency_hz: tone.frequency, duration_ms: ms - tone.startMs });
      if (tone.sound) {
        const end = tone.sound.audioStart + (ms - tone.startMs) / 1000;
        tone.sound.oscillator.stop(Math.max(end, audio.context.currentTime));
      }
      tone = null;
    },

    report(id, text, mode) {
      const resolve = test.waiting.get(id);
      test.waiting.delete(id);
      if (resolve) {
        resolve({ text, mode, presents: test.presents, lastPresentMs: test.lastPresentMs });
      }
    },

    ended(code) {
      if (test.ended !== null || test.stopped !== null) {
        return;
      }
      running = false;
      test.ended = code;
      showFocus();
      $('ended').hidden = false;
      $('again').focus();
    },
  };

  // The program stopped where it should not (it ran out of memory, say):
  // the page says so over the canvas, offers the folder's files and to
  // start again, and no longer asks before leaving.
  function stopped(why) {
    if (test.ended !== null || test.stopped !== null) {
      return;
    }
    running = false;
    test.stopped = String(why);
    showFocus();
    $('stopped-why').textContent = `${why}.`;
    const list = $('stopped-files');
    list.replaceChildren(...folderNames().map((name) => {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.textContent = name;
      link.download = name;
      link.href = URL.createObjectURL(new Blob([module.FS.readFile(`${FOLDER}/${name}`)]));
      item.append(link);
      return item;
    }));
    if (list.children.length === 0) {
      list.append(Object.assign(document.createElement('li'), { textContent: 'The folder is empty.' }));
    }
    $('stopped').hidden = false;
    $('stopped-again').focus();
  }

  // Frames from the program: where the browser has Atomics.waitAsync, the
  // page waits on a note in the shared memory that the program's thread
  // writes for each frame, which costs its thread less than a message each
  // frame; otherwise the program's messages call page.present.
  function takeFrames() {
    if (typeof Atomics.waitAsync !== 'function') {
      return;
    }
    const at = module._web_frame_note() >> 2;
    let seen = Atomics.load(module.HEAP32, at);
    const wait = () => {
      const waited = Atomics.waitAsync(module.HEAP32, at, seen);
      (waited.async ? waited.value : Promise.resolve()).then(() => {
        const count = Atomics.load(module.HEAP32, at);
        if (count !== seen) {
          seen = count;
          page.present(...module.HEAP32.slice(at + 1, at + 14));
        }
        wait();
      });
    };
    wait();
  }

  // Web Audio may start only after a gesture: the context is made at the
  // first key or click, and runs only while a tone sounds.
  function allowSound() {
    if (audio) {
      return;
    }
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) {
      return;
    }
    audio = { context: new AudioContextClass() };
    if (!tone) {
      audio.context.suspend();
    }
  }

  // --- Keyboard, pastes and mouse -------------------------------------------

  function modifiers(event) {
    return (event.shiftKey ? 0x01 : 0) | (event.ctrlKey ? 0x02 : 0) | (event.altKey ? 0x04 : 0) |
      (event.metaKey ? 0x08 : 0) |
      (event.getModifierState && event.getModifierState('AltGraph') ? 0x10 : 0);
  }

  // The browser's paste: Shift+Insert and Ctrl+Shift+V stay the browser's
  // (Ctrl+V is the program's View), and the paste arrives as text.
  const pasteKey = (event) => !event.altKey && !event.metaKey &&
    ((event.code === 'Insert' && event.shiftKey && !event.ctrlKey) ||
     (event.code === 'KeyV' && event.shiftKey && event.ctrlKey));

  // An Esc held in full screen: the browser leaves full screen when it is
  // held long, so Esc reaches the program only when it is released with the
  // page still in full screen, once however long it repeated.
  let fullScreenEsc = null;

  function sendKeyDown(code, key, held) {
    const pressed = performance.now();
    const result = module.ccall('web_key_down', 'number', ['string', 'string', 'number'],
      [code, key, held]);
    if (result & 2) {
      test.keysSent.push(pressed);
      unsaved = true;
    }
    return result;
  }

  function onKeyDown(event) {
    if (!running) {
      return;
    }
    allowSound();
    if (pasteKey(event)) {
      return;
    }
    if (event.code === 'Escape' && document.fullscreenElement) {
      event.preventDefault();
      if (!event.repeat) {
        fullScreenEsc = { key: event.key, held: modifiers(event) };
      }
      return;
    }
    if (sendKeyDown(event.code, event.key, modifiers(event)) & 1) {
      event.preventDefault();
    }
  }

  function onKeyUp(event) {
    if (!running) {
      return;
    }
    if (event.code === 'Escape' && fullScreenEsc) {
      const esc = fullScreenEsc;
      fullScreenEsc = null;
      if (document.fullscreenElement) {
        sendKeyDown('Escape', esc.key, esc.held);
      }
    }
    module.ccall('web_key_up', null, ['string', 'number'], [event.code, modifiers(event)]);
    if (event.code === 'AltLeft' || event.code === 'AltRight') {
      event.preventDefault();  // no menu bar
    }
  }

  // Bytes into the program's memory for the length of one call.
  function withBytes(bytes, call) {
    const address = module._malloc(Math.max(bytes.length, 1));
    try {
      module.HEAPU8.set(bytes, address);
      return call(address, bytes.length);
    } finally {
      module._free(address);
    }
  }

  // Text pasted: the keys that type it, through the input queue as typed
  // keys go (as a terminal's bracketed paste).
  function paste(text) {
    if (!running || !text) {
      return;
    }
    withBytes(new TextEncoder().encode(`${text}\0`), (address) => module._web_paste(address));
    unsaved = true;
  }

  // The mouse anywhere on the screen (the black around the picture too), in
  // its device pixels.
  function sendPointer(event) {
    const box = screen.getBoundingClientRect();
    if (!running || (event.target !== canvas && event.target !== screen) || box.width <= 0 ||
        box.height <= 0 || !outputSize) {
      return;
    }
    const x = (event.clientX - box.left) * (outputSize.width / box.width);
    const y = (event.clientY - box.top) * (outputSize.height / box.height);
    if (event.buttons & 7) {
      unsaved = true;
    }
    module._web_pointer(event.buttons & 7, x, y);
  }

  function listen() {
    canvas.addEventListener('keydown', onKeyDown);
    canvas.addEventListener('keyup', onKeyUp);
    canvas.addEventListener('blur', () => module._web_focus_lost());
    canvas.addEventListener('paste', (event) => {
      const text = event.clipboardData && event.clipboardData.getData('text/plain');
      if (text) {
        event.preventDefault();
        paste(text);
      }
    });
    document.addEventListener('fullscreenchange', () => {
      if (!document.fullscreenElement) {
        fullScreenEsc = null;
      }
    });
    screen.addEventListener('pointerdown', (event) => {
      if (event.target !== canvas && event.target !== screen) {
        return;  // the offers over the canvas
      }
      canvas.focus();
      allowSound();
      screen.setPointerCapture(event.pointerId);
      sendPointer(event);
    });
    screen.addEventListener('pointermove', sendPointer);
    screen.addEventListener('pointerup', sendPointer);
    // The right button and the middle one are the PC's, not the browser's.
    canvas.addEventListener('mousedown', (event) => event.preventDefault());
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    screen.addEventListener('mousedown', (event) => event.target === screen && event.preventDefault());
    screen.addEventListener('contextmenu', (event) => event.target === screen && event.preventDefault());
    // A hidden page is drawn nothing, and the program sleeps until it shows.
    document.addEventListener('visibilitychange', () => module._web_visibility(document.hidden ? 1 : 0));
    if (document.hidden) {
      module._web_visibility(1);
    }
  }

  // --- Focus ------------------------------------------------------------------

  // After every control the keys are the program's again.
  function refocus() {
    if (running) {
      canvas.focus();
    }
  }

  // The bar says when keys go to the page rather than to the program.
  function showFocus() {
    const lost = running && document.hasFocus() && document.activeElement !== canvas;
    $('focus-note').hidden = !lost;
    bar.classList.toggle('unfocused', lost);
  }

  function watchFocus() {
    document.addEventListener('focusin', showFocus);
    document.addEventListener('focusout', () => setTimeout(showFocus));
    window.addEventListener('blur', () => setTimeout(showFocus));
    // Back from a file dialog or another window: nothing of the page's had
    // the keys, so the program has them.
    window.addEventListener('focus', () => {
      const active = document.activeElement;
      if (!active || active === document.body || active === $('picker')) {
        refocus();
      }
      setTimeout(showFocus);
    });
    // A key on the bar's controls is the program's (typing 7 types 7, Up is
    // not the next file), but Enter and Space on a button press it.
    document.addEventListener('keydown', (event) => {
      const control = event.target;
      if (!running || control === canvas || !bar.contains(control)) {
        return;
      }
      if (control.tagName === 'BUTTON' && (event.key === 'Enter' || event.key === ' ')) {
        return;
      }
      event.preventDefault();
      event.stopPropagation();
      canvas.focus();
      onKeyDown(event);
    }, true);
  }

  // The screen in device pixels, so that every emulated pixel covers whole
  // pixels of the screen.
  function watchSize() {
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        let width;
        let height;
        if (entry.devicePixelContentBoxSize) {
          width = entry.devicePixelContentBoxSize[0].inlineSize;
          height = entry.devicePixelContentBoxSize[0].blockSize;
        } else {
          width = Math.round(entry.contentRect.width * window.devicePixelRatio);
          height = Math.round(entry.contentRect.height * window.devicePixelRatio);
        }
        // A canvas that covers the screen is cleared at once, not stretched
        // until the program's frame for the new size comes.
        if (!canvasIsPicture && (surface.width !== width || surface.height !== height)) {
          surface.width = width;
          surface.height = height;
          if (shownRect) {
            context.fillStyle = '#000';
            context.fillRect(0, 0, width, height);
          }
        }
        outputSize = { width, height };
        test.outputSize = outputSize;
        if (module && running) {
          module._web_output_size(width, height);
        }
      }
    });
    try {
      observer.observe(screen, { box: 'device-pixel-content-box' });
    } catch (error) {
      observer.observe(screen);
    }
  }

  // --- The folder -----------------------------------------------------------

  function folderNames() {
    const FS = module.FS;
    return FS.readdir(FOLDER)
      .filter((name) => !name.startsWith('.') && FS.isFile(FS.stat(`${FOLDER}/${name}`).mode))
      .sort((a, b) => a.localeCompare(b, 'en', { sensitivity: 'base' }) || (a < b ? -1 : 1));
  }

  function listFiles() {
    const select = $('files');
    const chosen = select.value;
    const names = folderNames();
    select.replaceChildren(...names.map((name) => new Option(name, name)));
    if (names.includes(chosen)) {
      select.value = chosen;
    }
    select.title = select.value || 'The files in the folder';
    $('download').disabled = names.length === 0;
    $('delete').disabled = names.length === 0;
  }

  let listTimer = 0;
  function folderChanged() {
    if (!listTimer) {
      listTimer = setTimeout(() => {
        listTimer = 0;
        listFiles();
      }, 20);
    }
  }

  // Every change of the folder, the program's saves included, goes through
  // these operations of the file system; each is kept file by file.
  function watchFolder() {
    const FS = module.FS;
    const watch = (name, pathsOf) => {
      const operation = FS[name];
      FS[name] = function watched(...args) {
        const result = operation.apply(this, args);
        const paths = pathsOf(...args).filter((path) => folder.nameOf(path));
        if (paths.length > 0) {
          paths.forEach((path) => folder.touched(path));
          if (!importing && !folder.applying) {
            unsaved = false;  // the program wrote a file: its work is saved
          }
          folderChanged();
        }
        return result;
      };
    };
    const O_ACCMODE = 3;
    watch('close', (stream) => [stream && (stream.flags & O_ACCMODE) !== 0 ? stream.path : null]);
    watch('rename', (from, to) => [from, to]);
    watch('unlink', (path) => [path]);
    watch('truncate', (path) => [path]);
  }

  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // A file opened or dropped, into the folder as the program reads it: its
  // size and first bytes say whether it can be one of the program's (a file
  // too big is refused unread), then it is read in parts as long as the
  // program wants more of it.
  async function importBlob(name, blob) {
    // Accented letters keep their letter; other characters outside ASCII
    // become "_" (web_files.h).
    const plain = name.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
    const head = new Uint8Array(await blob.slice(0, HEAD_BYTES).arrayBuffer());
    const nameBytes = new TextEncoder().encode(`${plain}\0`);
    const begun = withBytes(nameBytes, (nameAddress) => withBytes(head, (address, length) =>
      module._web_import_begin(nameAddress, address, length, blob.size)));
    let read = head.length;
    if (begun) {
      for (let at = 0; at < blob.size; at += PART_BYTES) {
        const part = at === 0 && blob.size <= HEAD_BYTES ? head
          : new Uint8Array(await blob.slice(at, at + PART_BYTES).arrayBuffer());
        read = Math.max(read, at + part.length);
        if (!withBytes(part, (address, length) => module._web_import_part(address, length))) {
          break;
        }
      }
    }
    test.imports.push({ name, size: blob.size, read });
    const accepted = module._web_import_end();
    const message = module.UTF8ToString(module._web_import_message());
    if (!accepted) {
      setStatus(`${name} ${message}.`);
      return false;
    }
    let target = module.UTF8ToString(module._web_import_name());
    const size = module._web_import_size();
    const start = module._web_import_bytes();
    const contents = module.HEAPU8.slice(start, start + size);
    // A file of that name in another case is the same file to the program.
    const existing = folderNames().find((other) => other.toUpperCase() === target.toUpperCase());
    if (existing) {
      if (!window.confirm(`${existing} is in the folder already. Replace it?`)) {
        return false;
      }
      target = existing;
    }
    importing = true;
    try {
      module.FS.writeFile(`${FOLDER}/${target}`, contents);
    } finally {
      importing = false;
    }
    const as = target === name ? target : `${name} is in the folder as ${target}`;
    setStatus(message ? `${as}: ${message}.` : `${target === name ? `${target} is in the folder` : as}.`);
    return true;
  }

  // One import at a time: the program's importer is one.
  let imports = Promise.resolve();
  function importFiles(files) {
    imports = imports.then(async () => {
      for (const { name, blob } of files) {
        await importBlob(name, blob);
      }
      listFiles();
      refocus();
    });
    return imports;
  }

  function deleteChosen() {
    const name = $('files').value;
    if (name && window.confirm(`Delete ${name} from the folder?`)) {
      module.FS.unlink(`${FOLDER}/${name}`);
      listFiles();
      setStatus(`${name} is deleted.`);
    }
    refocus();
  }

  function controls() {
    const picker = $('picker');
    // The dialog is the browser's: whether it is cancelled or not, the keys
    // are the program's once it closes.
    $('open').addEventListener('click', () => {
      picker.click();
      refocus();
    });
    picker.addEventListener('change', () => {
      importFiles([...picker.files].map((file) => ({ name: file.name, blob: file })));
      picker.value = '';
    });
    picker.addEventListener('cancel', refocus);
    $('files').addEventListener('change', () => {
      $('files').title = $('files').value;
      refocus();
    });
    $('download').addEventListener('click', () => {
      const name = $('files').value;
      if (name) {
        download(new Blob([module.FS.readFile(`${FOLDER}/${name}`)]), name);
      }
      refocus();
    });
    $('delete').addEventListener('click', deleteChosen);
    $('png').addEventListener('click', () => {
      picture.toBlob((blob) => download(blob, 'quorvex-screen.png'), 'image/png');
      refocus();
    });
    $('full').addEventListener('click', async () => {
      try {
        await document.documentElement.requestFullscreen();
        if (navigator.keyboard && navigator.keyboard.lock) {
          await navigator.keyboard.lock();
        }
      } catch (error) {
        setStatus('The browser refused the full screen.');
      }
      refocus();
    });
    $('again').addEventListener('click', () => window.location.reload());
    $('stopped-again').addEventListener('click', () => window.location.reload());
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
    // Files dropped are opened; text dropped (no file) is opened as a file
    // of x-y pairs.
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('dropping');
      if (!running) {
        return;
      }
      const files = [...event.dataTransfer.files];
      const text = event.dataTransfer.getData('text/plain');
      if (files.length > 0) {
        importFiles(files.map((file) => ({ name: file.name, blob: file })));
      } else if (text) {
        importFiles([{ name: 'DROPPED', blob: new Blob([text]) }]);
      }
    });
    window.addEventListener('beforeunload', (event) => {
      if (running && unsaved) {
        event.preventDefault();
        event.returnValue = '';
      }
    });
  }

  // --- Start ----------------------------------------------------------------

  window.quorvexTest = {
    // Once the program waits for input with nothing left to hand over and
    // the canvas shows what it drew: the text screen and the mode.
    report() {
      const id = test.nextReport++;
      return new Promise((resolve) => {
        test.waiting.set(id, resolve);
        module._web_request_report(id);
      });
    },
    // Once every change of the folder is in the browser's storage and every
    // change another tab made is in the folder.
    folderKept: () => folder.settled(),
    // The canvas read back at the picture's own size (one pixel of every
    // block of the scale where the canvas covers the screen), as RGB in
    // base64, and whether every block is one colour; `rect` is where the
    // picture shows on the screen, in device pixels (tests/web's
    // screenPicture reads what the screen shows there).
    canvasPicture() {
      const rect = shownRect;
      const width = picture.width;
      const height = picture.height;
      const factor = rect.height / height;
      const step = canvasIsPicture ? 1 : factor;
      const span = width * step;
      const pixels = canvasIsPicture ? context.getImageData(0, 0, width, height).data
        : context.getImageData(rect.x, rect.y, rect.width, rect.height).data;
      const rgb = new Uint8Array(width * height * 3);
      let blocksUniform = Number.isInteger(factor) && factor >= 1;
      for (let y = 0; y < height; y += 1) {
        for (let x = 0; x < width; x += 1) {
          const at = ((y * step) * span + x * step) * 4;
          const out = (y * width + x) * 3;
          rgb[out] = pixels[at];
          rgb[out + 1] = pixels[at + 1];
          rgb[out + 2] = pixels[at + 2];
          for (let dy = 0; blocksUniform && dy < step; dy += 1) {
            for (let dx = 0; dx < step; dx += 1) {
              const other = at + (dy * span + dx) * 4;
              if (pixels[other] !== pixels[at] || pixels[other + 1] !== pixels[at + 1] ||
                  pixels[other + 2] !== pixels[at + 2]) {
                blocksUniform = false;
                break;
              }
            }
          }
        }
      }
      let binary = '';
      for (let i = 0; i < rgb.length; i += 0x8000) {
        binary += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
      }
      return { width, height, factor, rect, blocksUniform, canvasIsPicture, rgb: btoa(binary) };
    },
    files: () => folderNames(),
    readFile: (name) => btoa(String.fromCharCode(...module.FS.readFile(`${FOLDER}/${name}`))),
    importFile: (name, base64) =>
      importBlob(name, new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))])),
    // Opens `blob` as Open file does (for files too big to pass as text).
    importBlob: (name, blob) => importFiles([{ name, blob }]),
    paste,
    audioState: () => (audio ? audio.context.state : 'none'),
    state: test,
  };

  createQuorvex({
    arguments: [FOLDER],
    quorvexPage: page,
    preRun: [(loading) => {
      module = loading;
      const FS = loading.FS;
      FS.mkdir(FOLDER);
      folder = new QuorvexFolder(FS, FOLDER, {
        changed: folderChanged,
        failed: (text) => setStatus(text, { stays: true }),
      });
      loading.addRunDependency('folder');
      folder.open().then((kept) => {
        if (!kept) {
          setStatus('This browser keeps no files for the page: they last until it is closed.',
            { stays: true });
        }
        loading.removeRunDependency('folder');
      });
    }],
    onExit: (code) => page.ended(code),
    onAbort: (what) => stopped(String(what).includes('OOM') ? 'it ran out of memory'
      : (what ? `it failed (${what})` : 'it failed')),
  }).then(() => {
    takeFrames();
    running = true;
    watchFolder();
    listFiles();
    listen();
    controls();
    watchFocus();
    // A failure in the program's thread that is no abort.
    for (const worker of [...(module.PThread?.runningWorkers ?? []),
      ...(module.PThread?.unusedWorkers ?? [])]) {
      worker.addEventListener('error', (event) => stopped(`it failed (${event.message})`));
    }
    if (outputSize) {
      module._web_output_size(outputSize.width, outputSize.height);
    }
    canvas.focus();
    showFocus();
    // The folder is the browser's to evict unless it is asked to keep it.
    if (navigator.storage && navigator.storage.persist) {
      navigator.storage.persist().then((granted) => {
        test.persisted = granted;
      }, () => {
        test.persisted = false;
      });
    }
    // Kept for starts without the server (quorvex-sw.js).
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('quorvex-sw.js').catch(() => {});
    }
  });
  watchSize();
})();
