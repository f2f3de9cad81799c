// The page around the program: the canvas it draws on, the keys and the
// mouse it reads, the speaker, and the folder that is its only drive (kept in
// the browser across reloads, with Open file, Download and Save screen as
// PNG). The program itself runs in a worker (quorvex.js); the functions it
// calls here are those of `page` below.
'use strict';

(() => {
  // The folder, mounted before the program starts; it is drive C:.
  const FOLDER = '/quorvex';
  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const canvas = $('canvas');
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
  let running = false;
  let outputSize = null;  // the screen's size in device pixels
  let shownRect = null;   // where the picture shows on the screen, in device pixels
  // Whether the canvas is the picture itself (see placeCanvas); otherwise it
  // covers the screen, a pixel for each device pixel.
  let canvasIsPicture = false;
  let canvasPlace = '';

  // What the tests and the benchmark read (window.quorvexTest).
  const test = {
    presents: 0,
    lastPresentMs: 0,
    firstPresents: [],  // { ms, width, height } of the first frames
    // The time of each keystroke sent, and from it to the first frame that
    // answers it (for the benchmark, which moves no mouse: a frame answers
    // the keystrokes among the inputs the program had been handed).
    keysSent: [],
    keyToFrameMs: [],
    tones: [],
    outputSize: null,  // the screen's size as the program was last told it
    ended: null,
    waiting: new Map(),
    nextReport: 1,
  };

  const setStatus = (text) => {
    $('status').textContent = text;
  };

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

  // --- What the program calls ---------------------------------------------

  let tone = null;
  let audio = null;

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
      while (test.keyToFrameMs.length < Math.min(handedOver, test.keysSent.length)) {
        test.keyToFrameMs.push(now - test.keysSent[test.keyToFrameMs.length]);
      }
    },

    // The speaker on at frequency, or off, at `ms` on the program's clock:
    // the tone lasts exactly as long on the audio clock.
    speaker(on, frequency, ms) {
      if (on) {
        if (!tone) {
          tone = { startMs: ms, frequency, audioStart: audio ? audio.context.currentTime : 0 };
        }
        tone.frequency = frequency;
        if (audio) {
          audio.oscillator.frequency.setValueAtTime(frequency, audio.context.currentTime);
          audio.gain.gain.setValueAtTime(0.12, audio.context.currentTime);
        }
        return;
      }
      if (!tone) {
        return;
      }
      test.tones.push({ frequency_hz: tone.frequency, duration_ms: ms - tone.startMs });
      if (audio) {
        const end = tone.audioStart + (ms - tone.startMs) / 1000;
        audio.gain.gain.setValueAtTime(0, Math.max(end, audio.context.currentTime));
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
      if (test.ended !== null) {
        return;
      }
      running = false;
      test.ended = code;
      $('ended').hidden = false;
      $('again').focus();
    },
  };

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

  // Web Audio may start only after a gesture: the first key or click.
  function startAudio() {
    if (audio) {
      if (audio.context.state !== 'running') {
        audio.context.resume();
      }
      return;
    }
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) {
      return;
    }
    const audioContext = new AudioContextClass();
    const oscillator = audioContext.createOscillator();
    oscillator.type = 'square';
    const gain = audioContext.createGain();
    gain.gain.value = 0;
    oscillator.connect(gain);
    gain.connect(audioContext.destination);
    oscillator.start();
    audio = { context: audioContext, oscillator, gain };
  }

  // --- Keyboard and mouse ---------------------------------------------------

  function modifiers(event) {
    return (event.shiftKey ? 0x01 : 0) | (event.ctrlKey ? 0x02 : 0) | (event.altKey ? 0x04 : 0) |
      (event.metaKey ? 0x08 : 0) |
      (event.getModifierState && event.getModifierState('AltGraph') ? 0x10 : 0);
  }

  function onKeyDown(event) {
    startAudio();
    const pressed = performance.now();
    const result = module.ccall('web_key_down', 'number', ['string', 'string', 'number'],
      [event.code, event.key, modifiers(event)]);
    if (result & 2) {
      test.keysSent.push(pressed);
    }
    if (result & 1) {
      event.preventDefault();
    }
  }

  function onKeyUp(event) {
    module.ccall('web_key_up', null, ['string', 'number'], [event.code, modifiers(event)]);
    if (event.code === 'AltLeft' || event.code === 'AltRight') {
      event.preventDefault();  // no menu bar
    }
  }

  // The mouse anywhere on the screen (the black around the picture too), in
  // its device pixels.
  function sendPointer(event) {
    const box = screen.getBoundingClientRect();
    if ((event.target !== canvas && event.target !== screen) || box.width <= 0 ||
        box.height <= 0 || !outputSize) {
      return;
    }
    const x = (event.clientX - box.left) * (outputSize.width / box.width);
    const y = (event.clientY - box.top) * (outputSize.height / box.height);
    module._web_pointer(event.buttons & 7, x, y);
  }

  function listen() {
    canvas.addEventListener('keydown', onKeyDown);
    canvas.addEventListener('keyup', onKeyUp);
    canvas.addEventListener('blur', () => module._web_focus_lost());
    screen.addEventListener('pointerdown', (event) => {
      if (event.target !== canvas && event.target !== screen) {
        return;  // the offer to start again
      }
      canvas.focus();
      startAudio();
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
        if (module) {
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

  const folder = {
    dirty: false,
    syncing: false,
    timer: 0,
    settledWaiters: [],
  };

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
    $('download').disabled = names.length === 0;
  }

  function settleFolder() {
    if (!folder.dirty && !folder.syncing && !folder.timer) {
      const waiters = folder.settledWaiters.splice(0);
      waiters.forEach((resolve) => resolve());
    }
  }

  // The folder goes to the browser's storage a moment after each change.
  function syncFolder() {
    folder.timer = 0;
    if (folder.syncing) {
      folder.dirty = true;
      return;
    }
    folder.dirty = false;
    folder.syncing = true;
    module.FS.syncfs(false, (error) => {
      folder.syncing = false;
      if (error) {
        setStatus('The folder could not be kept in the browser.');
      }
      if (folder.dirty) {
        syncFolder();
      } else {
        settleFolder();
      }
    });
  }

  function folderChanged() {
    if (!folder.timer) {
      folder.timer = setTimeout(() => {
        syncFolder();
        listFiles();
      }, 20);
    }
  }

  // Every change of the folder, the program's saves included, goes through
  // these operations of the file system.
  function watchFolder() {
    const FS = module.FS;
    const inFolder = (path) => typeof path === 'string' &&
      (path === FOLDER || path.startsWith(`${FOLDER}/`));
    const watch = (name, pathsOf) => {
      const operation = FS[name];
      FS[name] = function watched(...args) {
        const result = operation.apply(this, args);
        if (pathsOf(...args).some(inFolder)) {
          folderChanged();
        }
        return result;
      };
    };
    const O_ACCMODE = 3;
    watch('close', (stream) => [stream && (stream.flags & O_ACCMODE) !== 0 ? stream.path : null]);
    watch('rename', (from, to) => [from, to]);
    watch('unlink', (path) => [path]);
    watch('rmdir', (path) => [path]);
    watch('mkdir', (path) => [path]);
    watch('symlink', (target, path) => [path]);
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

  // A file opened or dropped: into the folder as the program reads it.
  function importFile(name, bytes) {
    const address = module._malloc(Math.max(bytes.length, 1));
    module.HEAPU8.set(bytes, address);
    const accepted = module.ccall('web_import', 'number', ['string', 'number', 'number'],
      [name, address, bytes.length]);
    module._free(address);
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
    module.FS.writeFile(`${FOLDER}/${target}`, contents);
    folderChanged();
    setStatus(message ? `${target}: ${message}.` : `${target} is in the folder.`);
    return true;
  }

  async function importFiles(files) {
    for (const file of files) {
      importFile(file.name, new Uint8Array(await file.arrayBuffer()));
    }
    listFiles();
    canvas.focus();
  }

  function controls() {
    const picker = $('picker');
    $('open').addEventListener('click', () => picker.click());
    picker.addEventListener('change', () => {
      importFiles([...picker.files]);
      picker.value = '';
    });
    $('download').addEventListener('click', () => {
      const name = $('files').value;
      if (name) {
        download(new Blob([module.FS.readFile(`${FOLDER}/${name}`)]), name);
      }
      canvas.focus();
    });
    $('png').addEventListener('click', () => {
      picture.toBlob((blob) => download(blob, 'quorvex-screen.png'), 'image/png');
      canvas.focus();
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
      canvas.focus();
    });
    $('again').addEventListener('click', () => window.location.reload());
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('dropping');
      importFiles([...event.dataTransfer.files]);
    });
    window.addEventListener('beforeunload', (event) => {
      if (running) {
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
    // Once every change of the folder is in the browser's storage.
    folderKept() {
      return new Promise((resolve) => {
        folder.settledWaiters.push(resolve);
        settleFolder();
      });
    },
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
      importFile(name, Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))),
    state: test,
  };

  createQuorvex({
    arguments: [FOLDER],
    quorvexPage: page,
    preRun: [(loading) => {
      module = loading;
      const FS = loading.FS;
      FS.mkdir(FOLDER);
      FS.mount(FS.filesystems.IDBFS, {}, FOLDER);
      loading.addRunDependency('folder');
      FS.syncfs(true, (error) => {
        if (error) {
          setStatus('The folder kept in the browser could not be read.');
        }
        loading.removeRunDependency('folder');
      });
    }],
    onExit: (code) => page.ended(code),
  }).then(() => {
    takeFrames();
    running = true;
    watchFolder();
    listFiles();
    listen();
    controls();
    if (outputSize) {
      module._web_output_size(outputSize.width, outputSize.height);
    }
    canvas.focus();
  });
  watchSize();
})();
